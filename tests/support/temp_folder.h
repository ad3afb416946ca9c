// A temporary folder for a test, removed with everything in it at the end,
// and small file helpers for filling it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class TempFolder {
   public:
    // A fresh folder under `parent` (the system's temporary folder when empty).
    explicit TempFolder(const std::string& parent = "") {
        std::error_code ec;
        std::string root = parent.empty() ? std::filesystem::temp_directory_path(ec).string() : parent;
        if (root.empty()) root = "/tmp";
#ifdef _WIN32
        // With its drive, as the program's own folders are written.
        root = std::filesystem::absolute(root, ec).string();
#endif
        std::string tmpl = root + "/vsn-test-XXXXXX";
        if (char* p = mkdtemp(tmpl.data())) path_ = p;
#ifdef _WIN32
        // Written with the system's separator, as the program writes its own folders.
        path_ = std::filesystem::path(path_).make_preferred().string();
#endif
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
};

// Writes a file (creating its parent folders); false on failure.
inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// The whole file, or "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Whether a folder has an entry of exactly that spelling (on a case-blind
// file system a file "exists" under every spelling of its name).
inline bool HasEntry(const std::string& folder, const std::string& name) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string() == name) return true;
    return false;
}
