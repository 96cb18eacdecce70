// The map from tag ID to tag name of a loaded table: every text in one
// growing store, and an open-addressing hash index into it. A lookup
// allocates nothing and yields the name as a view of its stored UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/text.h"

namespace skarvel {

class CTagNameMap {
public:
    void Clear();

    // Makes room ahead for about this many entries and units of text, so
    // that a large table is neither copied nor indexed again as it grows.
    void Reserve(size_t entries, size_t units);

    // Adds the pair unless the map holds the ID already: the first name of an ID stays.
    void AddIfAbsent(TextView id, TextView name) { AddIfAbsent(id, name, HashOf(id)); }

    // The same in two steps, for a caller that adds many pairs: KeyOf hashes
    // the ID and asks for the index slot where its search starts, so that the
    // slot can arrive from memory while the caller prepares the next pair; the
    // pair is then added with its key. A key stays valid across additions.
    uint64_t KeyOf(TextView id) const {
        const uint64_t hash = HashOf(id);
        if (!m_vecSlot.empty()) PrefetchSlot(&m_vecSlot[SlotOf(hash)]);
        return hash;
    }
    void AddIfAbsent(TextView id, TextView name, uint64_t key);

    // The name stored for exactly this ID, or the empty view; valid until the next Clear or AddIfAbsent.
    TextView Find(TextView id) const { return NameOf(FindEntry(id, HashOf(id))); }

    // The same for an ID given as bytes, when all of them are ASCII and so
    // stand for the units of their values; false (name untouched) otherwise.
    bool FindAscii(ByteView id, TextView& name) const {
        const uint64_t packed = Pack(id);  // also tells that a short ID is ASCII
        if (packed == kNotPacked && !IsAscii(id)) return false;
        name = NameOf(FindEntry(id, HashOf(id, packed)));
        return true;
    }

    size_t Size() const { return m_vecEntry.size(); }

private:
    struct Entry {
        size_t offset;  // of the ID in m_strText; the name follows it
        uint32_t idLength;
        uint32_t nameLength;
    };

    struct Slot {
        uint32_t index;  // the entry's index + 1, or kEmpty
        uint32_t tag;    // TagOf the entry's hash: a probe past other IDs reads no entry
    };
    static constexpr uint32_t kEmpty = 0;

    // IDs of up to eight ASCII units, the usual ones, are hashed as one word
    // holding a unit in each byte, the first unit lowest.
    static constexpr size_t kPackedUnits = 8;
    static constexpr uint64_t kNotPacked = UINT64_MAX;  // no packed word has a high bit set

    template <class Char>
    static unsigned UnitOf(Char ch) {
        return static_cast<std::make_unsigned_t<Char>>(ch);
    }

    // The packed word of an ID, or kNotPacked for a longer ID or one with a unit past ASCII.
    template <class Char>
    static uint64_t Pack(std::basic_string_view<Char> id) {
        if (id.size() > kPackedUnits) return kNotPacked;
        uint64_t word = 0;
        for (size_t i = 0; i < id.size(); ++i) {
            const unsigned unit = UnitOf(id[i]);
            if (unit >= 0x80) return kNotPacked;
            word |= uint64_t{unit} << (8 * i);
        }
        return word;
    }

    // The same for an ID given as units or as ASCII bytes.
    template <class Char>
    static uint64_t HashOf(std::basic_string_view<Char> id, uint64_t packed) {
        // The length tells "a" from "a" followed by NUL units.
        if (packed != kNotPacked) return (packed ^ id.size()) * 0xD6E8FEB86659FD93u;
        uint64_t hash = 14695981039346656037u;  // FNV-1a over the units' values
        for (const Char ch : id) hash = (hash ^ UnitOf(ch)) * 1099511628211u;
        return hash;
    }
    static uint64_t HashOf(TextView id) { return HashOf(id, Pack(id)); }

    size_t SlotOf(uint64_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15u) >> m_uShift); }
    static uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    template <class Char>
    bool IDEquals(const Entry& entry, std::basic_string_view<Char> id) const {
        if (entry.idLength != id.size()) return false;
        const char16_t* stored = m_strText.data() + entry.offset;
        for (size_t i = 0; i < id.size(); ++i)
            if (stored[i] != UnitOf(id[i])) return false;
        return true;
    }

    // The entry of an ID whose units are those of Char values as they stand
    // (bytes only when they are ASCII), or null.
    template <class Char>
    const Entry* FindEntry(std::basic_string_view<Char> id, uint64_t hash) const {
        if (m_vecEntry.empty()) return nullptr;
        for (size_t at = SlotOf(hash);; at = (at + 1) & (m_vecSlot.size() - 1)) {
            const Slot slot = m_vecSlot[at];
            if (slot.index == kEmpty) return nullptr;
            if (slot.tag != TagOf(hash)) continue;
            const Entry& entry = m_vecEntry[slot.index - 1];
            if (IDEquals(entry, id)) return &entry;
        }
    }

    TextView NameOf(const Entry* entry) const {
        return entry == nullptr ? TextView()
                                : TextView(m_strText.data() + entry->offset + entry->idLength, entry->nameLength);
    }

    static bool IsAscii(ByteView bytes);

    static void PrefetchSlot(const Slot* slot) {
#if defined(__GNUC__)
        __builtin_prefetch(slot);
#else
        (void)slot;
#endif
    }

    // Places an entry, whose ID is not in the index, at the first free slot.
    void Place(uint64_t hash, uint32_t index);
    // Makes the index at least this large (a power of two), placing every entry again.
    void Grow(size_t slots);

    std::u16string m_strText;         // every ID followed by its name
    std::vector<Entry> m_vecEntry;    // in the order of the table's lines
    std::vector<Slot> m_vecSlot;      // a power of two in size, at most half full
    unsigned m_uShift = 64;           // 64 - log2 of the slot count; no slot while 64
};

}  // namespace skarvel
