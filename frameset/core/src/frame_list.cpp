#include "frameset/frame_list.h"

#include "frameset/parallel.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

const QString FrameList::NoText;

namespace {

const QString NoName;

// Of each byte of a set of keys, the bits from its lowest to its highest
// that differ among them, highest byte first: the bits around them are
// alike in every key, so these packed together order the keys as the whole
// keys do (a digit's four bits of its character's eight).
class DifferingBits {
public:
    // allOnes and anyOnes: the keys and-ed and or-ed together.
    DifferingBits(uint64_t allOnes, uint64_t anyOnes)
    {
        for (int b = 7; b >= 0; --b) {
            const uint32_t differ = uint32_t((allOnes ^ anyOnes) >> (8 * b)) & 0xFF;
            if (differ == 0)
                continue;
            const int low = std::countr_zero(differ), width = std::bit_width(differ) - low;
            FFields[size_t(FCount++)] = Field{8 * b + low, width};
            FBits += width;
        }
    }
    // How many bits Pack gives.
    int Count() const { return FBits; }
    uint64_t Pack(uint64_t key) const
    {
        uint64_t packed = 0;
        for (int i = 0; i < FCount; ++i) {
            const Field f = FFields[size_t(i)];
            packed = (packed << f.Width) | ((key >> f.Shift) & ((uint64_t(1) << f.Width) - 1));
        }
        return packed;
    }

private:
    struct Field {
        int Shift, Width;
    };
    std::array<Field, 8> FFields{};
    int FCount = 0, FBits = 0;
};

// The names with their case folded once, side by side in one buffer, and
// each name's first characters as one number: sorting a large set then
// reads each name once, in list order with the memory asked for ahead,
// and mostly compares plain numbers. Orders exactly as QString::compare
// with case ignored, which folds each character alike; a name holding a
// surrogate pair is compared by Qt.
class NameKeys {
public:
    // The names of the frames frameOf(0) .. frameOf(n - 1); a missing
    // frame has an empty name.
    template <class FrameOf>
    NameKeys(size_t n, FrameOf frameOf)
    {
        if (n >= size_t(UINT32_MAX))
            throw std::length_error("too many rows to sort");
        FCount = uint32_t(n);
        // Written before they are read: no clearing first.
        FKey = std::make_unique_for_overwrite<uint64_t[]>(n);
        FStart = std::make_unique_for_overwrite<uint32_t[]>(n + 1);
        FHead = std::make_unique_for_overwrite<uint8_t[]>(n);
        if (!Fold(n, frameOf, true)) {
            // A character above 255: keys of four characters of two bytes,
            // every character kept.
            FNarrow = false;
            Fold(n, frameOf, false);
        }
        if (!FPlain.empty()) {
            FSource.resize(n);
            for (size_t i = 0; i < n; ++i)
                FSource[i] = &NameOf(frameOf(i));
        }
    }

    bool Less(uint32_t a, uint32_t b) const
    {
        // Most pairs differ in their keys.
        if (FKey[a] != FKey[b] && FPlain.empty())
            return FKey[a] < FKey[b];
        return LessOnRest(a, b);
    }

    bool LessOnRest(uint32_t a, uint32_t b) const
    {
        if (Plain(a) && Plain(b)) {
            if (FKey[a] != FKey[b])
                return FKey[a] < FKey[b];
            // Names no longer than a key: equal keys leave only the length.
            const uint32_t la = Length(a), lb = Length(b);
            if (la <= Step() && lb <= Step())
                return la < lb;
            return View(a).compare(View(b)) < 0;
        }
        return QStringView(*FSource[a]).compare(QStringView(*FSource[b]), Qt::CaseInsensitive) < 0;
    }

    void Prefetch(uint32_t i) const { __builtin_prefetch(&FKey[i]); }
    // How far a row's name goes past what its key was made of: its length
    // up to Step(), Step() + 1 for any longer. Equal keys and equal rests
    // below Step() + 1 mean equal names.
    uint32_t Rest(uint32_t i) const { return std::min(Length(i), Step() + 1); }
    uint32_t LongRest() const { return Step() + 1; }
    uint64_t Key(uint32_t i) const { return FKey[i]; }
    // Whether rows whose keys differ are ordered by their keys alone.
    bool KeysDecide() const { return FPlain.empty(); }

    // Row numbers first .. first + count - 1 in a stable order by Less.
    std::vector<uint32_t> StableOrder(uint32_t first, uint32_t count) const { return Order(first, count, nullptr); }
    // The same for every row, sorting in the keys' own memory: afterwards
    // the keys are gone and their memory, a word a row, is the caller's.
    // A large sort then touches less new memory, whose first touch costs
    // more than the sort's reads of it.
    std::vector<uint32_t> StableOrderOfAll(std::unique_ptr<uint64_t[]>& words) &&
    {
        std::vector<uint32_t> order = Order(0, FCount, FKey.get());
        words = std::move(FKey);
        return order;
    }

private:
    static constexpr size_t Ahead = 16, FrameAhead = 48;

    // room: FKey, which the sort of all rows may write over, or null.
    std::vector<uint32_t> Order(uint32_t first, uint32_t count, uint64_t* room) const
    {
        std::vector<uint32_t> order(count);
        std::iota(order.begin(), order.end(), first);
        if (!FPlain.empty() && !std::all_of(FPlain.begin() + first, FPlain.begin() + first + count, [](bool p) { return p; })) {
            std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return Less(a, b); });
            return order;
        }
        SortRuns(order.data(), count, room);
        return order;
    }
    // Rows folded on one core at least.
    static constexpr size_t PartRows = 16384;

    static const QString& NameOf(const TXBitmap* frame) { return frame ? frame->FName : NoName; }
    static void PrefetchName(const TXBitmap* frame)
    {
        // The string's pointer and size, which may straddle two lines.
        if (frame) {
            __builtin_prefetch(reinterpret_cast<const char*>(&frame->FName) + sizeof(void*));
            __builtin_prefetch(reinterpret_cast<const char*>(&frame->FName + 1) - 1);
        }
    }
    static void PrefetchCharacters(const TXBitmap* frame)
    {
        if (frame)
            __builtin_prefetch(frame->FName.constData());
    }

    // Folds every name and makes its key. Narrow: the first eight
    // characters are their key's bytes and only those after them are kept;
    // returns false at a character that folds above 255. Many names are
    // folded in parts on several cores: each name lies somewhere of its
    // own, and every core waits for its own reads.
    template <class FrameOf>
    bool Fold(size_t n, FrameOf frameOf, bool narrow)
    {
        FSkip = narrow ? 8 : 0;
        FFolded.clear();
        FPlain.clear();
        FStart[0] = 0;
        std::vector<uint32_t> notPlain;
        const size_t part = std::max(PartRows, (n + size_t(ParallelThreads()) - 1) / size_t(ParallelThreads()));
        if (n <= part) {
            FFolded.reserve(narrow ? n : n * 8);
            if (!FoldRows(0, n, frameOf, narrow, FFolded, notPlain))
                return false;
        } else {
            // Each part's characters apart, its starts counted from its
            // own first; then put one after another.
            const size_t parts = (n + part - 1) / part;
            std::vector<std::vector<char16_t>> folded(parts);
            std::vector<std::vector<uint32_t>> partNotPlain(parts);
            std::vector<char> wide(parts, 0);
            ParallelFor(int64_t(parts), 1, [&](int64_t first, int64_t last) {
                for (size_t p = size_t(first); p < size_t(last); ++p) {
                    const size_t begin = p * part, end = std::min(n, begin + part);
                    folded[p].reserve(narrow ? end - begin : (end - begin) * 8);
                    wide[p] = !FoldRows(begin, end, frameOf, narrow, folded[p], partNotPlain[p]);
                }
            });
            if (std::find(wide.begin(), wide.end(), 1) != wide.end())
                return false;
            std::vector<size_t> at(parts + 1, 0);
            for (size_t p = 0; p < parts; ++p)
                at[p + 1] = at[p] + folded[p].size();
            if (at[parts] >= size_t(UINT32_MAX))
                throw std::length_error("names too long to sort");
            FFolded.resize(at[parts]);
            ParallelFor(int64_t(parts), 1, [&](int64_t first, int64_t last) {
                for (size_t p = size_t(first); p < size_t(last); ++p) {
                    std::copy(folded[p].begin(), folded[p].end(), FFolded.begin() + ptrdiff_t(at[p]));
                    for (size_t i = p * part, end = std::min(n, i + part); i < end; ++i)
                        FStart[i + 1] += uint32_t(at[p]);
                }
            });
            for (const std::vector<uint32_t>& rows : partNotPlain)
                notPlain.insert(notPlain.end(), rows.begin(), rows.end());
        }
        if (!notPlain.empty()) {
            FPlain.assign(n, true);
            for (uint32_t i : notPlain)
                FPlain[i] = false;
        }
        return true;
    }

    // Folds the names of rows begin .. end - 1 onto the end of folded, with
    // their starts counted from folded's beginning, and lists the rows that
    // hold a surrogate. Narrow: false, having stopped, at a character that
    // folds above 255.
    template <class FrameOf>
    bool FoldRows(size_t begin, size_t end, FrameOf frameOf, bool narrow, std::vector<char16_t>& folded,
                  std::vector<uint32_t>& notPlain)
    {
        for (size_t i = begin; i < end; ++i) {
            // Each frame lies somewhere of its own, and its name's
            // characters somewhere else again: ask for the frame far ahead
            // and, once it has come, for its characters nearer ahead, so
            // the waits for memory overlap.
            if (i + FrameAhead < end)
                PrefetchName(frameOf(i + FrameAhead));
            if (i + Ahead < end)
                PrefetchCharacters(frameOf(i + Ahead));
            const QString& name = NameOf(frameOf(i));
            const char16_t* in = reinterpret_cast<const char16_t*>(name.constData());
            const size_t length = size_t(name.size()), head = std::min<size_t>(length, FSkip);
            const size_t at = folded.size();
            if (at + length >= size_t(UINT32_MAX))
                throw std::length_error("names too long to sort");
            folded.resize(at + length - head);
            char16_t* tail = folded.data() + at;
            char16_t all = 0;
            bool plain = true;
            uint64_t key = 0;
            for (size_t k = 0; k < length; ++k) {
                const char16_t u = in[k];
                char16_t c;
                if (u < 0x80) {
                    c = char16_t(unsigned(u - u'A') < 26u ? u + 32 : u);
                } else {
                    c = char16_t(QChar(u).toCaseFolded().unicode());
                    plain = plain && !QChar::isSurrogate(u);
                }
                all |= c;
                if (k < head)
                    key |= uint64_t(c) << (56 - 8 * k);
                else
                    tail[k - head] = c;
            }
            if (narrow && all >= 0x100)
                return false;
            FHead[i] = uint8_t(head);
            FStart[i + 1] = uint32_t(at + length - head);
            if (!narrow) {
                // Four characters of two bytes, as KeyAt makes them.
                for (size_t k = 0; k < 4; ++k)
                    key = (key << 16) | (k < length ? tail[k] : 0);
            }
            FKey[i] = key;
            if (!plain)
                notPlain.push_back(uint32_t(i));
        }
        return true;
    }

    struct Item {
        uint64_t Key;
        uint32_t Row;
        uint8_t Rest;  // characters past those sorted on before, Step() + 1 for more
    };

    bool Plain(uint32_t i) const { return FPlain.empty() || FPlain[i]; }
    // The characters kept: those after the first FSkip. Equal keys mean
    // equal first characters, so these decide what is left.
    std::u16string_view View(uint32_t i) const
    {
        return std::u16string_view(FFolded.data() + FStart[i], FStart[i + 1] - FStart[i]);
    }
    uint32_t Length(uint32_t i) const { return FHead[i] + FStart[i + 1] - FStart[i]; }

    // Folded characters depth .. depth + Step() - 1 of row i, the first
    // one highest, those past the end as 0: a smaller number means a
    // smaller name, an equal one says nothing about the characters beyond.
    // Eight characters of a byte each when no name holds one above 255,
    // else four of two bytes.
    uint32_t Step() const { return FNarrow ? 8 : 4; }
    // depth is 0 or at least FSkip.
    uint64_t KeyAt(uint32_t i, uint32_t depth) const
    {
        if (depth == 0 && FSkip > 0)
            return FKey[i];
        const std::u16string_view v = View(i);
        const uint32_t step = Step(), bits = 64 / step, from = depth - FSkip;
        uint64_t key = 0;
        for (uint32_t k = 0; k < step; ++k)
            key = (key << bits) | (from + k < v.size() ? uint64_t(v[from + k]) : 0);
        return key;
    }

    // Sorts plain rows stably: on their first Step() characters and then on
    // how many characters follow, up to Step() + 1. In a run of equal keys,
    // names no longer than the characters sorted on so far are equal to one
    // another when their length is, and come before the longer ones; those
    // are sorted on the next Step() characters, and so on (a list of runs
    // rather than calls: names may be very long). room, if not null, is
    // FKey, rows are 0 .. count - 1 of all, and the first sort on the keys
    // may pack them in place: no run after it reads a key of FKey.
    void SortRuns(uint32_t* rows, size_t count, uint64_t* room) const
    {
        struct Run {
            size_t First, Size;
            uint32_t Depth;
        };
        const uint32_t step = Step();
        std::vector<Item> items, scratch;
        std::vector<Run> runs{{0, count, 0}};
        while (!runs.empty()) {
            const Run run = runs.back();
            runs.pop_back();
            uint32_t* r = rows + run.First;
            const auto keyOf = [&](uint32_t row) { return run.Depth == 0 ? FKey[row] : KeyAt(row, run.Depth); };
            const auto restOf = [&](uint32_t row) {
                return uint8_t(std::min<uint32_t>(Length(row) - run.Depth, step + 1));
            };
            // Where the rows of equal key and rest begin and end, and
            // whether names go on past them.
            const auto split = [&](auto sameAsBefore, auto longer) {
                for (size_t i = 0; i < run.Size;) {
                    size_t j = i + 1;
                    while (j < run.Size && sameAsBefore(j))
                        ++j;
                    if (j - i > 1 && longer(i))
                        runs.push_back({run.First + i, j - i, run.Depth + step});
                    i = j;
                }
            };
            // The room is for the first run alone, whose rows are all.
            uint64_t* const runRoom = std::exchange(room, nullptr);
            if (run.Size > 512 && SortPacked(r, run.Size, keyOf, restOf, split, runRoom))
                continue;
            items.resize(run.Size);
            scratch.resize(run.Size);
            for (size_t k = 0; k < run.Size; ++k)
                items[k] = Item{keyOf(r[k]), r[k], restOf(r[k])};
            SortOnKeys(items.data(), scratch.data(), run.Size);
            for (size_t k = 0; k < run.Size; ++k)
                r[k] = items[k].Row;
            split([&](size_t j) { return items[j].Key == items[j - 1].Key && items[j].Rest == items[j - 1].Rest; },
                  [&](size_t i) { return items[i].Rest == step + 1; });
        }
    }

    // The common case of many rows: the bits of the keys that differ
    // among them, the rest where it differs, and the row number packed
    // into one number when they fit, sorted by bytes from the lowest. The
    // rows of a run ascend (every sort before was stable), so equal keys
    // keep their order. Moves 8 bytes a row instead of an item's 16.
    // Returns false when they do not fit. room, if not null, is where row
    // k's key lies for each k (the rows are 0 .. n - 1) and takes the
    // packed numbers in its place.
    template <class KeyOf, class RestOf, class Split>
    bool SortPacked(uint32_t* rows, size_t n, KeyOf keyOf, RestOf restOf, Split split, uint64_t* room) const
    {
        uint64_t allOnes = ~uint64_t(0), anyOnes = 0;
        uint8_t restLow = 255, restHigh = 0;
        for (size_t k = 0; k < n; ++k) {
            const uint64_t key = keyOf(rows[k]);
            allOnes &= key;
            anyOnes |= key;
            const uint8_t rest = restOf(rows[k]);
            restLow = std::min(restLow, rest);
            restHigh = std::max(restHigh, rest);
        }
        const DifferingBits fields(allOnes, anyOnes);
        const int fieldBits = fields.Count();
        const int restBits = restLow == restHigh ? 0 : 4;  // a rest is at most Step() + 1 <= 9
        int placeBits = 1;
        while ((uint64_t(rows[n - 1]) >> placeBits) != 0)
            ++placeBits;
        const int keyBits = fieldBits + restBits;
        if (keyBits + placeBits > 64)
            return false;
        const auto packedKey = [&](uint32_t row) {
            uint64_t packed = fields.Pack(keyOf(row));
            if (restBits)
                packed = (packed << restBits) | restOf(row);
            return packed;
        };
        // Written before they are read: no clearing first.
        std::unique_ptr<uint64_t[]> own;
        uint64_t* const packed = room ? room : (own = std::make_unique_for_overwrite<uint64_t[]>(n)).get();
        const auto scratch = std::make_unique_for_overwrite<uint64_t[]>(n);
        // Row k's key read before its place is written.
        for (size_t k = 0; k < n; ++k)
            packed[k] = keyBits == 0 ? rows[k] : (packedKey(rows[k]) << placeBits) | rows[k];
        const int digits = (keyBits + 7) / 8;
        std::array<std::array<uint32_t, 256>, 8> counts{};
        for (size_t k = 0; k < n; ++k)
            for (int d = 0; d < digits; ++d)
                ++counts[size_t(d)][(packed[k] >> (placeBits + 8 * d)) & 0xFF];
        uint64_t* from = packed;
        uint64_t* to = scratch.get();
        for (int d = 0; d < digits; ++d) {
            const int shift = placeBits + 8 * d;
            if (CountingPass(counts[size_t(d)], n, from, to, [shift](uint64_t x) { return (x >> shift) & 0xFF; }))
                std::swap(from, to);
        }
        const uint64_t rowBits = (uint64_t(1) << placeBits) - 1;
        for (size_t k = 0; k < n; ++k)
            rows[k] = uint32_t(from[k] & rowBits);
        const uint32_t longer = Step() + 1;
        split([&](size_t j) { return (from[j] >> placeBits) == (from[j - 1] >> placeBits); },
              [&](size_t i) { return (restBits ? (from[i] >> placeBits) & 0xF : restLow) == longer; });
        return true;
    }

    // One pass of a stable sort on a digit of 0..255, given how many
    // items hold each: from to to. False, with nothing moved, when every
    // item holds the same.
    template <class T, class Digit>
    static bool CountingPass(std::array<uint32_t, 256>& counts, size_t n, const T* from, T* to, Digit digit)
    {
        if (std::find(counts.begin(), counts.end(), uint32_t(n)) != counts.end())
            return false;
        uint32_t sum = 0;
        for (uint32_t& v : counts)
            sum += std::exchange(v, sum);
        for (size_t k = 0; k < n; ++k)
            to[counts[digit(from[k])]++] = from[k];
        return true;
    }

    static bool Before(const Item& x, const Item& y) { return x.Key < y.Key || (x.Key == y.Key && x.Rest < y.Rest); }

    // A stable sort on Key and Rest: for many items by bytes from the
    // lowest, skipping the bytes all share (most names hold no character
    // above 255); for few by merging sorted pieces.
    static void SortOnKeys(Item* items, Item* scratch, size_t n)
    {
        if (n < 2)
            return;
        if (n <= 512) {
            // Pieces of 16 by insertion, then merged in pairs to and fro.
            constexpr size_t Piece = 16;
            for (size_t p = 0; p < n; p += Piece) {
                const size_t e = std::min(n, p + Piece);
                for (size_t k = p + 1; k < e; ++k) {
                    const Item x = items[k];
                    size_t m = k;
                    for (; m > p && Before(x, items[m - 1]); --m)
                        items[m] = items[m - 1];
                    items[m] = x;
                }
            }
            Item* from = items;
            Item* to = scratch;
            for (size_t width = Piece; width < n; width *= 2) {
                for (size_t p = 0; p < n; p += 2 * width) {
                    const size_t mid = std::min(n, p + width), e = std::min(n, p + 2 * width);
                    std::merge(from + p, from + mid, from + mid, from + e, to + p, Before);
                }
                std::swap(from, to);
            }
            if (from != items)
                std::copy(from, from + n, items);
            return;
        }
        // Byte 8 is Rest, the least significant.
        std::array<std::array<uint32_t, 256>, 9> counts{};
        for (size_t k = 0; k < n; ++k) {
            for (int b = 0; b < 8; ++b)
                ++counts[size_t(b)][(items[k].Key >> (8 * b)) & 0xFF];
            ++counts[8][items[k].Rest];
        }
        const auto digit = [](const Item& it, int b) -> uint32_t {
            return b == 8 ? it.Rest : uint32_t((it.Key >> (8 * b)) & 0xFF);
        };
        Item* from = items;
        Item* to = scratch;
        for (int b : {8, 0, 1, 2, 3, 4, 5, 6, 7})
            if (CountingPass(counts[size_t(b)], n, from, to, [&](const Item& it) { return digit(it, b); }))
                std::swap(from, to);
        if (from != items)
            std::copy(from, from + n, items);
    }

    uint32_t FCount = 0;
    std::unique_ptr<uint64_t[]> FKey;
    // Each row's first min(length, FSkip) characters are in its key
    // alone; FHead holds how many, FStart where the rest begin in FFolded
    // (the last entry is the end).
    uint32_t FSkip = 8;
    std::unique_ptr<uint8_t[]> FHead;
    std::unique_ptr<uint32_t[]> FStart;
    std::vector<char16_t> FFolded;
    // Empty when no name holds a surrogate; else which rows hold none, and
    // where the names are for Qt's comparison.
    std::vector<bool> FPlain;
    std::vector<const QString*> FSource;
    bool FNarrow = true;
};

// Row numbers in list order, in blocks of a few hundred, for a list that
// grows one insert at a time: finding the n-th row and inserting cost about
// a block's length instead of the whole list's. Each row number shares its
// word with a code of its key, so a probe reads one word: the bits of the
// keys that differ among the rows, as many of the highest as fit in 32, in
// their order. Where those fit, equal codes mean equal keys, and where 4
// bits are left the code ends in the name's rest: equal codes then mostly
// mean equal names, found without reading the names' lengths.
class BlockedOrder {
public:
    // Rows 0 .. n - 1 in that order, with room for total rows.
    BlockedOrder(const NameKeys& keys, uint32_t n, uint32_t total)
        : FKeys(keys), FKeysDecide(keys.KeysDecide()), FCode(CodeOf(keys, total)),
          FCodeShift(std::max(0, FCode.Count() - 32)),
          FRestBits(FKeysDecide && FCode.Count() <= 32 - RestBits ? RestBits : 0)
    {
        const size_t initial = std::max<size_t>(1, (n + Half - 1) / Half);
        // A block splits only after it took Half rows since it began.
        const size_t most = initial + (total - n) / Half + 1;
        FPool = std::make_unique_for_overwrite<uint64_t[]>(most * Cap);
        FPages.resize((total + Recount) / Page + 2);
        FStarts.assign(1, 0);
        for (size_t b = 0; b < initial; ++b) {
            uint64_t* block = NewBlock() + Margin;
            FBlocks.push_back(block);
            const uint32_t first = uint32_t(b * Half), last = std::min<uint32_t>(n, first + Half);
            for (uint32_t k = first; k < last; ++k)
                block[k - first] = Entry(k);
            FStarts.push_back(std::max(first, last));
        }
        Repage();
    }
    size_t Size() const { return FStarts.back(); }
    // A row number with the code of its key above it.
    uint64_t Entry(uint32_t row) const
    {
        uint64_t code = FCode.Pack(FKeys.Key(row)) >> FCodeShift;
        if (FRestBits)
            code = (code << FRestBits) | FKeys.Rest(row);
        return (code << 32) | row;
    }
    struct Place {
        size_t Block, Local;
    };
    // Where std::upper_bound over the rows in this order ends, probing the
    // same rows in the same sequence. Once what is left lies in one block,
    // the search goes on in that block alone.
    Place UpperBound(uint64_t entry) const
    {
        size_t first = 0, len = Size(), b = 0;
        while (len > 0) {
            const size_t half = len >> 1, probe = first + half;
            b = BlockOf(probe);
            if (first >= FStarts[b] && first + len <= FStarts[b + 1])
                break;
            if (Before(entry, FBlocks[b][probe - FStarts[b]])) {
                len = half;
            } else {
                first = probe + 1;
                len -= half + 1;
            }
        }
        if (len == 0) {
            b = first == Size() ? FBlocks.size() - 1 : BlockOf(first);
            return {b, first - FStarts[b]};
        }
        const uint64_t* block = FBlocks[b];
        size_t local = first - FStarts[b];
        while (len > 0) {
            const size_t half = len >> 1;
            // The next probe's word either way, asked for while this one is
            // compared; no branch on the outcome.
            __builtin_prefetch(block + local + (half >> 1));
            __builtin_prefetch(block + local + half + 1 + ((len - half - 1) >> 1));
            const size_t right = Before(entry, block[local + half]) ? 0 : ~size_t(0);
            local += (half + 1) & right;
            len = half + ((len - 2 * half - 1) & right);
        }
        return {b, local};
    }
    void Insert(Place at, uint64_t entry)
    {
        uint64_t* block = FBlocks[at.Block];
        const size_t size = FStarts[at.Block + 1] - FStarts[at.Block];
        // The rows before the place move down or those after it move up,
        // whichever are fewer and have room.
        const size_t before = size_t(block - BufferOf(block)), after = Cap - before - size;
        if (before > 0 && (at.Local < size - at.Local || after == 0)) {
            std::memmove(block - 1, block, at.Local * sizeof *block);
            FBlocks[at.Block] = --block;
        } else {
            std::memmove(block + at.Local + 1, block + at.Local, (size - at.Local) * sizeof *block);
        }
        block[at.Local] = entry;
        // The blocks after it begin one row later. Four at a time: this
        // runs for every row added.
        using Four = uint32_t __attribute__((vector_size(16)));
        uint32_t* starts = FStarts.data();
        size_t k = at.Block + 1;
        const size_t end = FStarts.size();
        for (; k + 4 <= end; k += 4) {
            Four four;
            std::memcpy(&four, starts + k, sizeof four);
            four += 1;
            std::memcpy(starts + k, &four, sizeof four);
        }
        for (; k < end; ++k)
            ++starts[k];
        if (size + 1 == Cap) {
            // Full: the upper half moves to a new block, each half to the
            // middle of its own.
            uint64_t* upper = NewBlock() + Margin;
            std::memcpy(upper, block + Half, Half * sizeof *block);
            std::memmove(block + Margin, block, Half * sizeof *block);
            FBlocks[at.Block] = block + Margin;
            FBlocks.insert(FBlocks.begin() + ptrdiff_t(at.Block) + 1, upper);
            FStarts.insert(FStarts.begin() + ptrdiff_t(at.Block) + 1, FStarts[at.Block] + Half);
            Repage();
        } else if (--FUntilRepage == 0) {
            Repage();
        }
    }
    // Calls visit(i, row, ahead) for each row in order, with ahead the row
    // a few places on in the same block (or the row itself).
    template <class Visit>
    void InOrder(Visit visit) const
    {
        constexpr size_t Ahead = 16;
        for (size_t b = 0, i = 0; b < FBlocks.size(); ++b) {
            const uint64_t* block = FBlocks[b];
            const size_t size = FStarts[b + 1] - FStarts[b];
            for (size_t k = 0; k < size; ++k, ++i)
                visit(i, uint32_t(block[k]), uint32_t(block[k + Ahead < size ? k + Ahead : k]));
        }
    }

private:
    // A block holds up to Cap rows, somewhere in its Cap places, with room
    // on both sides; it splits in halves when full. No block but the last
    // holds fewer than Half rows.
    static constexpr size_t Cap = 1024, Half = Cap / 2, Margin = (Cap - Half) / 2, Page = Half, Recount = Half / 2;
    // A rest is at most 9.
    static constexpr int RestBits = 4;

    static DifferingBits CodeOf(const NameKeys& keys, uint32_t total)
    {
        uint64_t allOnes = ~uint64_t(0), anyOnes = 0;
        for (uint32_t i = 0; i < total; ++i) {
            allOnes &= keys.Key(i);
            anyOnes |= keys.Key(i);
        }
        return DifferingBits(allOnes, anyOnes);
    }
    uint64_t* NewBlock() { return FPool.get() + (FUsed++) * Cap; }
    // The start of the Cap places that a block's rows lie in.
    uint64_t* BufferOf(uint64_t* block) const { return FPool.get() + size_t(block - FPool.get()) / Cap * Cap; }

    // Whether the entry's row sorts before the other's, as NameKeys::Less
    // does: by the codes where they differ.
    bool Before(uint64_t entry, uint64_t other) const
    {
        if ((entry >> 32) != (other >> 32) && FKeysDecide)
            return entry < other;
        // Equal codes with their rests: names that end within their key are equal.
        if (FRestBits && ((entry >> 32) & ((uint64_t(1) << FRestBits) - 1)) < FKeys.LongRest())
            return false;
        return FKeys.LessOnRest(uint32_t(entry), uint32_t(other));
    }

    // The block holding index. Since the pages were last counted, each
    // block began at most Recount rows later, and it holds at least Half:
    // the block of the page's first row then, the one before or after.
    size_t BlockOf(size_t index) const
    {
        const size_t b = FPages[index / Page];
        // Mostly that one: foreseen, so the probe need not wait for the check.
        if (__builtin_expect(FStarts[b] > index, 0))
            return b - 1;
        if (__builtin_expect(FStarts[b + 1] <= index, 0))
            return b + 1;
        return b;
    }
    void Repage()
    {
        FUntilRepage = Recount;
        size_t b = 0;
        for (size_t page = 0; page * Page < Size(); ++page) {
            while (FStarts[b + 1] <= page * Page)
                ++b;
            FPages[page] = uint32_t(b);
        }
        // Pages that rows added before the next count reach.
        for (size_t page = (Size() + Page - 1) / Page; page <= (Size() + Recount) / Page; ++page)
            FPages[page] = uint32_t(FBlocks.size() - 1);
    }

    const NameKeys& FKeys;
    const bool FKeysDecide;
    const DifferingBits FCode;
    // The bits of FCode past the highest 32 that the codes drop.
    const int FCodeShift;
    // RestBits when the whole code and a rest fit in 32 bits, else 0.
    const int FRestBits;
    std::unique_ptr<uint64_t[]> FPool;
    size_t FUsed = 0;
    // The blocks in list order.
    std::vector<uint64_t*> FBlocks;
    // FStarts[b] is the index of block b's first row; the last entry is the size.
    std::vector<uint32_t> FStarts;
    // FPages[p] is the block that held row p * Page when last counted.
    std::vector<uint32_t> FPages;
    size_t FUntilRepage = Recount;
};

}  // namespace

// Rows ahead asked for when they are read out of order.
constexpr size_t Ahead = 16;

void FrameList::Changed() const
{
    if (FUpdateDepth > 0)
        FChangedDuringUpdate = true;
    else
        emit FNotifier.Changed();
}

void FrameList::EndUpdate()
{
    if (FUpdateDepth > 0 && --FUpdateDepth == 0 && FChangedDuringUpdate) {
        FChangedDuringUpdate = false;
        Changed();
    }
}

void FrameList::SetSelected(int i, bool on)
{
    Row& row = FRows.at(size_t(i));
    if (row.Selected() == on)
        return;
    row.SetSelected(on);
    Changed();
}

int FrameList::SelCount() const
{
    return int(std::count_if(FRows.begin(), FRows.end(), [](const Row& r) { return r.Selected(); }));
}

void FrameList::ClearSelection()
{
    for (Row& row : FRows)
        row.SetSelected(false);
    Changed();
}

void FrameList::SetSorted(bool on)
{
    if (FSorted == on)
        return;
    if (on) {
        if (FRows.size() >= size_t(UINT32_MAX))
            throw std::length_error("too many frames to sort");
        NameKeys keys(FRows.size(), [this](size_t i) { return FRows[i].Frame(); });
        std::unique_ptr<uint64_t[]> words;
        const std::vector<uint32_t> order = std::move(keys).StableOrderOfAll(words);
        // Nothing can fail from here on. Row i's word, unselected, is taken
        // from row order[i] into the keys' memory, then copied back: reads
        // that wait on no other, where moving the rows in place, cycle by
        // cycle, waited for each read before the next.
        const size_t n = FRows.size();
        for (size_t i = 0; i < n; ++i)
            words[i] = FRows[order[i]].FBits & ~Row::SelectedBit;
        for (size_t i = 0; i < n; ++i)
            FRows[i].FBits = words[i];
    }
    FSorted = on;
    Changed();
}

int FrameList::SortedPlace(const QString& text) const
{
    // After every row that sorts before or equal to text.
    auto it = std::upper_bound(FRows.begin(), FRows.end(), text, [](const QString& t, const Row& r) {
        return t.compare(r.Frame() ? r.Frame()->FName : NoText, Qt::CaseInsensitive) < 0;
    });
    return int(it - FRows.begin());
}

int FrameList::Add(std::unique_ptr<TXBitmap> frame)
{
    const int index = FSorted ? SortedPlace(frame ? frame->FName : NoText) : Count();
    FRows.insert(FRows.begin() + index, Row(std::move(frame), false));
    Changed();
    return index;
}

void FrameList::AddRows(std::vector<std::unique_ptr<TXBitmap>>& frames)
{
    const size_t m = frames.size();
    if (m == 0)
        return;
    const size_t n0 = FRows.size();
    if (n0 + m >= size_t(UINT32_MAX))
        throw std::length_error("too many frames");
    if (!FSorted) {
        FRows.reserve(n0 + m);
        // From here on nothing allocates.
        for (size_t i = 0; i < m; ++i)
            FRows.emplace_back(std::move(frames[i]), false);
        Changed();
        return;
    }
    // Row numbers: the old rows first, then the new ones.
    NameKeys keys(n0 + m, [&](size_t i) { return i < n0 ? FRows[i].Frame() : frames[i - n0].get(); });
    if (n0 == 0) {
        // Nothing to merge with: the new rows in their stable order, in
        // the room the list has.
        std::unique_ptr<uint64_t[]> words;
        const std::vector<uint32_t> order = std::move(keys).StableOrderOfAll(words);
        FRows.reserve(m);
        // From here on nothing allocates.
        for (size_t i = 0; i < m; ++i) {
            if (i + Ahead < m)
                __builtin_prefetch(&frames[order[i + Ahead]]);
            FRows.emplace_back(std::move(frames[order[i]]), false);
        }
        Changed();
        return;
    }
    const auto less = [&](uint32_t a, uint32_t b) { return keys.Less(a, b); };
    bool inOrder = true;
    for (uint32_t i = 1; i < n0 && inOrder; ++i)
        inOrder = !less(i, i - 1);
    if (inOrder) {
        // Add puts a row after every row that sorts before or equal to it,
        // so the list stays in order and equal names keep their arrival
        // order: a stable sort of the new rows merged in after the old.
        const std::vector<uint32_t> added = keys.StableOrder(uint32_t(n0), uint32_t(m));
        std::vector<Row> merged(n0 + m);
        // From here on nothing allocates. As std::merge, asking ahead for
        // the keys and frames of the new rows, which come in name order
        // from all over.
        size_t from = 0, next = 0;
        for (Row& out : merged) {
            if (next + Ahead < m) {
                keys.Prefetch(added[next + Ahead]);
                __builtin_prefetch(&frames[added[next + Ahead] - n0]);
            }
            if (next < m && (from == n0 || less(added[next], uint32_t(from))))
                out = Row(std::move(frames[added[next++] - n0]), false);
            else
                out = std::move(FRows[from++]);
        }
        FRows.swap(merged);
        Changed();
        return;
    }
    // Rows reordered since (reverse, rotate, drag): each Add puts its row
    // where a binary search over the rows of that moment ends. The same
    // searches, on row numbers kept in blocks.
    BlockedOrder blocked(keys, uint32_t(n0), uint32_t(n0 + m));
    for (uint32_t j = uint32_t(n0); j < uint32_t(n0 + m); ++j) {
        const uint64_t entry = blocked.Entry(j);
        blocked.Insert(blocked.UpperBound(entry), entry);
    }
    std::vector<Row> rebuilt(n0 + m);
    // From here on nothing allocates.
    blocked.InOrder([&](size_t i, uint32_t k, uint32_t ahead) {
        __builtin_prefetch(ahead < n0 ? static_cast<const void*>(&FRows[ahead]) : &frames[ahead - n0]);
        if (k < n0)
            rebuilt[i] = std::move(FRows[k]);
        else
            rebuilt[i] = Row(std::move(frames[k - n0]), false);
    });
    FRows.swap(rebuilt);
    Changed();
}

void FrameList::Insert(int index, std::unique_ptr<TXBitmap> frame)
{
    index = std::clamp(index, 0, Count());
    FRows.insert(FRows.begin() + index, Row(std::move(frame), false));
    Changed();
}

void FrameList::Delete(int index)
{
    FRows.erase(FRows.begin() + index);
    Changed();
}

std::unique_ptr<TXBitmap> FrameList::Take(int index)
{
    std::unique_ptr<TXBitmap> frame = FRows.at(size_t(index)).TakeFrame();
    FRows.erase(FRows.begin() + index);
    Changed();
    return frame;
}

void FrameList::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    Row row = std::move(FRows[size_t(from)]);
    FRows.erase(FRows.begin() + from);
    row.SetSelected(false);
    to = std::clamp(to, 0, Count());
    FRows.insert(FRows.begin() + to, std::move(row));
    Changed();
}

void FrameList::RotateBack(int k)
{
    k = std::clamp(k, 0, Count());
    if (k == 0)
        return;
    for (int i = 0; i < k; ++i)
        FRows[size_t(i)].SetSelected(false);
    std::rotate(FRows.begin(), FRows.begin() + k, FRows.end());
    Changed();
}

void FrameList::RotateForward(int k)
{
    k = std::clamp(k, 0, Count());
    if (k == 0)
        return;
    const int first = Count() - k;
    for (int i = first; i < Count(); ++i)
        FRows[size_t(i)].SetSelected(false);
    std::rotate(FRows.begin(), FRows.begin() + first, FRows.end());
    Changed();
}

void FrameList::Reverse()
{
    if (FRows.size() < 2)
        return;
    std::reverse(FRows.begin(), FRows.end());
    for (size_t i = 1; i < FRows.size(); ++i)
        FRows[i].SetSelected(false);
    Changed();
}

void FrameList::SortOnName()
{
    BeginUpdate();
    SetSorted(true);
    SetSorted(false);
    // Leaving sorted mode rebuilds the list too: no row stays selected.
    ClearSelection();
    EndUpdate();
}

namespace {

// Puts frame into slot without freeing what the slot held: a spare slot of
// a split holds a word of a row that stays, owned by that row.
void Adopt(std::unique_ptr<TXBitmap>& slot, TXBitmap* frame)
{
    (void)slot.release();
    slot.reset(frame);
}

// Hands each taken row to `taken`, with the index it had.
auto Into(FrameList::TakenRows& taken)
{
    return [&taken](int index, auto& row) {
        taken.Frames.push_back(row.TakeFrame());
        taken.Index.push_back(index);
    };
}

}  // namespace

// One pass: the rows `taking` picks go to `put` (with their index) in list
// order, the rest close up behind each other.
template <class Taking, class Put> void FrameList::TakeRowsWhere(Taking taking, Put put)
{
    size_t kept = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        Row& row = FRows[i];
        if (taking(row)) {
            put(int(i), row);
        } else {
            if (kept != i)
                FRows[kept] = std::move(row);
            ++kept;
        }
    }
    FRows.erase(FRows.begin() + ptrdiff_t(kept), FRows.end());
    Changed();
}

// The same for the selected rows, with no branch on the flag: a branch
// that a selection without a pattern foils on every other row was most of
// a large delete's time. Every row is written to both sides and only the
// side its flag picks moves on, so put(slot, index, frame) must have room
// for one slot past the selected rows; that last slot is written over by
// rows that stay and owns nothing.
template <class Put> void FrameList::TakeSelectedRows(Put put)
{
    const size_t n = FRows.size();
    size_t kept = 0, taken = 0;
    for (size_t i = 0; i < n; ++i) {
        const uintptr_t bits = FRows[i].FBits;
        const size_t selected = bits & Row::SelectedBit;
        FRows[kept].FBits = bits;
        put(taken, int(i), reinterpret_cast<TXBitmap*>(bits & ~Row::SelectedBit));
        kept += 1 - selected;
        taken += selected;
    }
    // Past the rows kept lie copies of words now owned elsewhere.
    for (size_t i = kept; i < n; ++i)
        FRows[i].FBits = 0;
    FRows.erase(FRows.begin() + ptrdiff_t(kept), FRows.end());
    Changed();
}

FrameList::TakenRows FrameList::RemoveSelected()
{
    TakenRows taken;
    const size_t taking = size_t(SelCount());
    if (taking == 0)
        return taken;
    taken.Frames.resize(taking + 1);
    taken.Index.resize(taking + 1);
    // From here on nothing allocates.
    std::unique_ptr<TXBitmap>* frames = taken.Frames.data();
    int* indexes = taken.Index.data();
    TakeSelectedRows([frames, indexes](size_t slot, int index, TXBitmap* frame) {
        indexes[slot] = index;
        Adopt(frames[slot], frame);
    });
    (void)taken.Frames.back().release();
    taken.Frames.pop_back();
    taken.Index.pop_back();
    return taken;
}

void FrameList::TakeSelected(std::vector<std::unique_ptr<TXBitmap>>& frames)
{
    const size_t taking = size_t(SelCount());
    if (taking == 0)
        return;
    const size_t first = frames.size();
    frames.resize(first + taking + 1);
    // From here on nothing allocates.
    std::unique_ptr<TXBitmap>* out = frames.data() + first;
    TakeSelectedRows([out](size_t slot, int, TXBitmap* frame) { Adopt(out[slot], frame); });
    (void)frames.back().release();
    frames.pop_back();
}

void FrameList::InsertRows(int index, std::vector<std::unique_ptr<TXBitmap>>& frames, bool selected)
{
    const size_t n = frames.size();
    if (n == 0)
        return;
    index = std::clamp(index, 0, Count());
    // Empty rows first, so a failure leaves every frame where it was.
    FRows.resize(FRows.size() + n);
    std::rotate(FRows.begin() + index, FRows.end() - ptrdiff_t(n), FRows.end());
    for (size_t i = 0; i < n; ++i)
        FRows[size_t(index) + i] = Row(std::move(frames[i]), selected);
    Changed();
}

FrameList::TArrangement FrameList::Arrangement() const
{
    TArrangement a;
    Arrangement(a);
    return a;
}

void FrameList::Arrangement(TArrangement& into) const
{
    into.Frames.clear();
    into.Selected.clear();
    into.Frames.reserve(FRows.size());
    into.Selected.reserve(FRows.size());
    for (const Row& row : FRows) {
        into.Frames.push_back(row.Frame());
        into.Selected.push_back(row.Selected());
    }
    into.Sorted = FSorted;
}

void FrameList::Arrange(const TArrangement& to)
{
    if (to.Frames.size() != FRows.size() || to.Selected.size() != FRows.size())
        throw std::logic_error("arrangement of another list");
    std::unordered_map<const TXBitmap*, size_t> at;
    at.reserve(FRows.size());
    for (size_t i = 0; i < FRows.size(); ++i)
        at.emplace(FRows[i].Frame(), i);
    std::vector<size_t> from(FRows.size());
    for (size_t i = 0; i < from.size(); ++i) {
        const auto found = at.find(to.Frames[i]);
        if (found == at.end())
            throw std::logic_error("arrangement of another list");
        from[i] = found->second;
    }
    std::vector<Row> rows(FRows.size());
    // Nothing can fail from here on: the rows move last.
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = std::move(FRows[from[i]]);
        rows[i].SetSelected(to.Selected[i]);
    }
    FRows = std::move(rows);
    FSorted = to.Sorted;
    Changed();
}

FrameList::TakenRows FrameList::RemoveFrames(const std::vector<const TXBitmap*>& frames)
{
    TakenRows taken;
    if (frames.empty())
        return taken;
    // One sorted block rather than a node per frame: a delete of many
    // frames allocates a few blocks, not one per frame.
    std::vector<const TXBitmap*> wanted(frames.begin(), frames.end());
    std::sort(wanted.begin(), wanted.end());
    taken.Frames.reserve(frames.size());
    taken.Index.reserve(frames.size());
    TakeRowsWhere(
        [&wanted](const Row& row) {
            return row.Frame() && std::binary_search(wanted.begin(), wanted.end(), row.Frame());
        },
        Into(taken));
    return taken;
}

void FrameList::PutBack(TakenRows& rows, bool selected)
{
    if (rows.empty())
        return;
    if (rows.Index.size() != rows.Frames.size())
        throw std::logic_error("taken rows without their indexes");
    std::vector<Row> merged(FRows.size() + rows.size());
    size_t from = 0, next = 0;
    for (size_t i = 0; i < merged.size(); ++i) {
        if (next < rows.size() && (size_t(rows.Index[next]) <= i || from == FRows.size())) {
            merged[i] = Row(std::move(rows.Frames[next]), selected);
            ++next;
        } else {
            merged[i] = std::move(FRows[from++]);
        }
    }
    FRows = std::move(merged);
    rows.Frames.clear();
    rows.Index.clear();
    Changed();
}

void FrameList::Clear()
{
    FRows.clear();
    Changed();
}
