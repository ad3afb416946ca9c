// Random generators, formatting into guest strings and the guest sort.
#include "guest/runtime.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "guest/heap.h"

namespace {

u32 g_host_rand = 1;

// ---- formatting -----------------------------------------------------------

// The integer arguments of one format call, taken in order; missing ones are 0.
struct FormatArgs {
    const u32* v;
    u32 count;
    u32 next = 0;

    u32 Take() noexcept { return next < count ? v[next++] : 0; }
    // A 64-bit argument takes two slots, low word first, as on the guest stack.
    u64 Take64() noexcept {
        const u64 lo = Take();
        return lo | (u64{Take()} << 32);
    }
};

// A guest text, read up to its terminator and never past the end of guest
// memory; an address outside guest memory reads as "(null)".
std::string GuestString(GuestAddr a) {
    if (a < kGuestLow || a >= kGuestEnd) return "(null)";
    const char* p = reinterpret_cast<const char*>(g_ptr(a));
    return std::string(p, strnlen(p, kGuestEnd - a));
}

// Appends one conversion formatted by the host's snprintf.
template <typename T>
void AppendOne(std::string& out, const std::string& directive, T value) {
    const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n <= 0) return;
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(n) + 1);
    std::snprintf(&out[old], static_cast<size_t>(n) + 1, directive.c_str(), value);
    out.resize(old + static_cast<size_t>(n));
}

enum class Length { Int, Short, Char, Long64 };

// Reads a run of decimal digits into directive.
void CopyDigits(const char* f, size_t len, size_t& i, std::string& directive) {
    while (i < len && f[i] >= '0' && f[i] <= '9') directive += f[i++];
}

// Formats the guest format text at fmt with the 32-bit guest's rules: int and
// long are 32 bits, "ll" and "I64" take two slots, "%s" is a guest string,
// "%p" is eight hex digits, "%n" writes nothing.
std::string FormatGuest(GuestAddr fmt, FormatArgs& args) {
    std::string out;
    if (fmt < kGuestLow || fmt >= kGuestEnd) return out;
    const char* f = reinterpret_cast<const char*>(g_ptr(fmt));
    const size_t len = strnlen(f, kGuestEnd - fmt);
    for (size_t i = 0; i < len; ++i) {
        if (f[i] != '%') {
            out += f[i];
            continue;
        }
        const size_t start = i++;
        std::string directive = "%";
        while (i < len && std::strchr("-+ #0", f[i])) directive += f[i++];
        if (i < len && f[i] == '*') {
            ++i;
            const i32 w = static_cast<i32>(args.Take());
            if (w < 0) directive += '-';
            directive += std::to_string(w < 0 ? -i64{w} : i64{w});
        } else {
            CopyDigits(f, len, i, directive);
        }
        if (i < len && f[i] == '.') {
            ++i;
            if (i < len && f[i] == '*') {
                ++i;
                const i32 p = static_cast<i32>(args.Take());
                if (p >= 0) directive += "." + std::to_string(p);  // a negative precision counts as none
            } else {
                directive += '.';
                CopyDigits(f, len, i, directive);
            }
        }
        Length length = Length::Int;
        if (i < len && f[i] == 'h') {
            ++i;
            length = Length::Short;
            if (i < len && f[i] == 'h') {
                ++i;
                length = Length::Char;
            }
        } else if (i < len && f[i] == 'l') {
            ++i;
            if (i < len && f[i] == 'l') {
                ++i;
                length = Length::Long64;
            }
        } else if (i < len && f[i] == 'L') {
            ++i;
        } else if (i + 2 < len && f[i] == 'I' && f[i + 1] == '6' && f[i + 2] == '4') {
            i += 3;
            length = Length::Long64;
        } else if (i + 2 < len && f[i] == 'I' && f[i + 1] == '3' && f[i + 2] == '2') {
            i += 3;
        }
        if (i >= len) {  // an unfinished conversion at the end is kept as text
            out.append(f + start, len - start);
            break;
        }
        const char conv = f[i];
        switch (conv) {
            case '%': out += '%'; break;
            case 'd':
            case 'i': {
                i64 v;
                if (length == Length::Long64) v = static_cast<i64>(args.Take64());
                else if (length == Length::Short) v = static_cast<i16>(args.Take());
                else if (length == Length::Char) v = static_cast<i8>(args.Take());
                else v = static_cast<i32>(args.Take());
                AppendOne(out, directive + "lld", static_cast<long long>(v));
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                u64 v;
                if (length == Length::Long64) v = args.Take64();
                else if (length == Length::Short) v = static_cast<u16>(args.Take());
                else if (length == Length::Char) v = static_cast<u8>(args.Take());
                else v = args.Take();
                AppendOne(out, directive + "ll" + conv, static_cast<unsigned long long>(v));
                break;
            }
            case 'c': AppendOne(out, directive + 'c', static_cast<int>(static_cast<u8>(args.Take()))); break;
            case 's': AppendOne(out, directive + 's', GuestString(args.Take()).c_str()); break;
            case 'p': AppendOne(out, std::string("%08X"), static_cast<unsigned>(args.Take())); break;
            case 'n': args.Take(); break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                const u64 bits = args.Take64();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                AppendOne(out, directive + conv, d);
                break;
            }
            default:  // not a conversion: the text stays as it is
                out.append(f + start, i + 1 - start);
                break;
        }
    }
    return out;
}

// Copies formatted text to guest memory with its terminator, stopping at the
// end of guest memory; returns the characters written.
u32 WriteGuest(GuestAddr dst, const std::string& text) noexcept {
    if (dst < kGuestLow || dst >= kGuestEnd) return 0;
    const u32 n = static_cast<u32>(std::min<size_t>(text.size(), kGuestEnd - dst - 1));
    g_write(dst, text.data(), n);
    g_set_u8(dst + n, 0);
    return n;
}

// ---- sorting --------------------------------------------------------------

constexpr u32 kShortSort = 8;   // ranges of at most this many elements use the selection sort
constexpr int kSortStack = 32;  // the smaller side is sorted first, so 32 pending ranges suffice

u32 g_cmp_id = 0;
RoutineFn g_cmp_fn = nullptr;
bool g_cmp_known = false;

// The comparator routine of an id, looked up again only when the id changes.
RoutineFn ComparatorOf(u32 id) noexcept {
    if (!g_cmp_known || id != g_cmp_id) {
        g_cmp_fn = Routine_Find(id);
        g_cmp_id = id;
        g_cmp_known = true;
    }
    return g_cmp_fn;
}

// One sort's comparator and element size.
struct Sorter {
    RoutineFn cmp;
    GuestAddr pair;  // the SortPair handed to the comparator
    u32 width;

    // Compares two elements through the comparator routine; none means equal.
    i32 Compare(GuestAddr a, GuestAddr b) const noexcept {
        if (!cmp) return 0;
        g_set_u32(pair, a);
        g_set_u32(pair + 4, b);
        return static_cast<i32>(cmp(pair));
    }
    // Swaps two elements in guest memory.
    void Swap(GuestAddr a, GuestAddr b) const noexcept {
        if (a != b) std::swap_ranges(g_ptr(a), g_ptr(a) + width, g_ptr(b));
    }
    // Selection sort from the top: the largest element goes to hi, then hi steps down.
    void ShortSort(GuestAddr lo, GuestAddr hi) const noexcept {
        while (hi > lo) {
            GuestAddr max = lo;
            for (GuestAddr p = lo + width; p <= hi; p += width)
                if (Compare(p, max) > 0) max = p;
            Swap(max, hi);
            hi -= width;
        }
    }
    void Sort(GuestAddr lo, GuestAddr hi) const noexcept;
};

// Quicksort with the middle element as pivot; the larger side is kept on the
// stack and the smaller one sorted next.
void Sorter::Sort(GuestAddr lo, GuestAddr hi) const noexcept {
    GuestAddr lostk[kSortStack], histk[kSortStack];
    int sp = 0;
    for (;;) {
        const u32 n = (hi - lo) / width + 1;
        if (n <= kShortSort) {
            ShortSort(lo, hi);
        } else {
            Swap(lo + (n / 2) * width, lo);
            GuestAddr loguy = lo, higuy = hi + width;
            for (;;) {
                do loguy += width;
                while (loguy <= hi && Compare(loguy, lo) <= 0);
                do higuy -= width;
                while (higuy > lo && Compare(higuy, lo) >= 0);
                if (higuy < loguy) break;
                Swap(loguy, higuy);
            }
            Swap(lo, higuy);
            const i64 left = i64{higuy} - 1 - lo, right = i64{hi} - loguy;
            if (left >= right) {
                if (lo + width < higuy) {
                    assert(sp < kSortStack);
                    lostk[sp] = lo, histk[sp] = higuy - width, ++sp;
                }
                if (loguy < hi) {
                    lo = loguy;
                    continue;
                }
            } else {
                if (loguy < hi) {
                    assert(sp < kSortStack);
                    lostk[sp] = loguy, histk[sp] = hi, ++sp;
                }
                if (lo + width < higuy) {
                    hi = higuy - width;
                    continue;
                }
            }
        }
        if (sp == 0) return;
        --sp;
        lo = lostk[sp], hi = histk[sp];
    }
}

}  // namespace

// The runtime library's linear congruential generator.
u32 Host_Rand() noexcept {
    g_host_rand = g_host_rand * 214013u + 2531011u;
    return (g_host_rand >> 16) & 0x7FFF;
}

// Seeds Host_Rand.
void Host_SRand(u32 seed) noexcept { g_host_rand = seed; }

// The game's random step: 3 x s with its low byte replaced by the sum of the
// low bytes of s and of (3 x s) >> 8; a step that would repeat the state adds 0x101.
u32 Rand8(u32) noexcept {
    const u32 s = g_u16(kRand8State);
    const u32 t = 3 * s;
    u32 next = (t & ~0xFFu) | ((s + (t >> 8)) & 0xFF);
    if ((next & 0xFFFF) == s) next += 0x101;
    g_set_u16(kRand8State, static_cast<u16>(next));
    return next;
}

// sprintf into guest memory with up to three integers.
u32 Guest_Sprintf(GuestAddr dst, GuestAddr fmt, u32 a, u32 b, u32 c) noexcept {
    const u32 v[3] = {a, b, c};
    FormatArgs args{v, 3};
    return WriteGuest(dst, FormatGuest(fmt, args));
}

// sprintf into guest memory with one argument.
u32 Guest_Sprintf1(GuestAddr dst, GuestAddr fmt, u32 v) noexcept {
    FormatArgs args{&v, 1};
    return WriteGuest(dst, FormatGuest(fmt, args));
}

// Sorts guest elements in place; the comparator gets a SortPair on the scratch stack.
void Crt_qsort(GuestAddr base, u32 count, u32 size, u32 cmp_id) noexcept {
    if (count < 2 || size == 0) return;
    Sorter s{ComparatorOf(cmp_id), 0, size};
    if (s.cmp) s.pair = Scratch_Alloc(sizeof(SortPair));
    s.Sort(base, base + size * (count - 1));
    if (s.cmp) Scratch_Free(sizeof(SortPair));
}

VSN_ROUTINE_TABLE(runtime, VSN_ROUTINE(Rand8));
