// The map from tag ID to tag name of a loaded table, built to be loaded fast
// and searched once per record:
// - an ID of one to eight ASCII units, the usual one, is its own key: one
//   64-bit word that holds a unit in each byte, so that a search compares one
//   word and reads no stored ID; a longer ID, or one with a unit past ASCII,
//   is keyed by a hash of its units and compared with its stored units;
// - the index is one open-addressing array of {key, reference} slots, so a
//   search or an addition touches one place in memory, and growing it reads
//   nothing but the index;
// - a name is kept as the bytes of the table's line and widened to UTF-16 on
//   its first lookup, so a load writes about one byte per unit of a name and
//   only the names that records ask for are ever widened.
// A lookup allocates nothing once its name has been widened, and yields the
// name as a view that stays valid until the map is cleared or destroyed. The
// unit behind every view a lookup yields is a NUL, the empty view's too, so
// that a name can be copied with its NUL in the same moves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/text.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace skarvel {

class CTagNameMap {
    // A pair waiting in a batch: its key and what the key is to lead to.
    struct Pending {
        uint64_t key;
        uint32_t ref;
    };

public:
    CTagNameMap() = default;
    // A map moved from is only to be destroyed or assigned to.
    CTagNameMap(CTagNameMap&&) noexcept = default;
    CTagNameMap& operator=(CTagNameMap&&) noexcept = default;

    void Clear() { *this = CTagNameMap(); }

    // Makes room ahead for about this many entries and bytes of names, so
    // that a large table is neither copied nor indexed again as it grows.
    void Reserve(size_t entries, size_t bytes);

    // Adds the pair unless the map holds the ID already: the first name of an ID stays.
    void AddIfAbsent(TextView id, TextView name);

    // Adds the pairs of a table's lines, given as the bytes of their fields,
    // in the order given: the first name of an ID stays. The index of a large
    // table is far larger than the caches, so pairs wait in a batch and are
    // placed a batch at a time, the slot of each asked of memory a few pairs
    // before it is placed, so that the waits overlap. Finish places the last
    // batch; the map is not to be searched before, and a batch dropped
    // unfinished leaves its last pairs out.
    //   batch.AddIfAbsent("101", "Boiler");  // waits
    //   batch.AddIfAbsent("101", "Other");   // waits, and is dropped when placed
    //   batch.Finish();                      // Find(u"101") == u"Boiler"
    class CBatch {
    public:
        explicit CBatch(CTagNameMap& map)
            : m_map(map), m_pPending(std::make_unique_for_overwrite<Pending[]>(kSize)) {}
        CBatch(const CBatch&) = delete;
        CBatch& operator=(const CBatch&) = delete;

        void AddIfAbsent(ByteView id, ByteView name) {
            if (m_uCount == kSize) Finish();
            const uint64_t packed = id.size() - 1 < kPackedUnits ? PackBytes(id.data(), id.size()) : kNotPacked;
            if (packed == kNotPacked) return AddLong(id, name);
            m_pPending[m_uCount++] = {packed, m_map.KeepBytes(name)};
        }
        void Finish() {
            m_map.AddPending(m_pPending.get(), m_uCount);
            m_uCount = 0;
        }

    private:
        void AddLong(ByteView id, ByteView name);

        // Large, so that the wait for the first slots of a batch, which none
        // before them hides, comes seldom; 64 KiB of pairs, read back in order.
        // They are kept on the heap: the load runs on the host's thread, whose
        // stack may be small.
        static constexpr size_t kSize = 4096;
        CTagNameMap& m_map;
        std::unique_ptr<Pending[]> m_pPending;
        size_t m_uCount = 0;
        std::u16string m_strID;  // a long ID being decoded; kept for its capacity
    };

    // The name stored for exactly this ID, or the empty view (NoName()).
    TextView Find(TextView id);

    // The empty view that a lookup of an ID without a name yields: a NUL behind it as behind every name.
    static TextView NoName() { return TextView(kNoName, 0); }

    // The same for an ID given as bytes, when all of them are ASCII and so
    // stand for the units of their values; false (name untouched) otherwise.
    bool FindAscii(ByteView id, TextView& name) {
        if (id.size() - 1 < kPackedUnits) {  // one to eight bytes
            const uint64_t key = PackBytes(id.data(), id.size());
            if (key == kNotPacked) return false;
            name = NameOfPacked(key);
            return true;
        }
        if (!IsAscii(id)) return false;
        name = NameOfLong(id);
        return true;
    }

    // For a reader that looks up IDs ahead: the key of an ID of one to eight
    // ASCII bytes, or 0 for any other ID.
    static uint64_t AsciiKey(ByteView id) {
        return id.size() - 1 < kPackedUnits ? PackBytes(id.data(), id.size()) : kNotPacked;
    }
    // The same for an ID inside a larger buffer: the eight bytes at its start
    // must be readable whatever its size, and those past it are ignored, so
    // that the key is one load and a mask.
    static uint64_t AsciiKeyInWindow(ByteView id) {
        if (id.size() - 1 >= kPackedUnits) return kNotPacked;
        if constexpr (std::endian::native != std::endian::little) return PackBytes(id.data(), id.size());
        uint64_t word;
        std::memcpy(&word, id.data(), sizeof word);
        const unsigned past = static_cast<unsigned>(64 - 8 * id.size());  // the bits of the bytes past the ID
        word <<= past;  // the ID's bytes alone, at the top
        if ((word & kHighBits) != 0) return kNotPacked;
        return (word | kHighBits) >> past;
    }
#if defined(__x86_64__) || defined(_M_X64)
    // The same for an ID known to be of one to eight bytes, with its bytes
    // masked off in one instruction, for a caller compiled for BMI2 (not
    // forced inline: it is inlined only into such a caller): true and its
    // key, or false when a byte is past ASCII.
    __attribute__((target("bmi,bmi2"))) static bool AsciiKeyOfShortIDBmi2(const char* id, size_t bytes,
                                                                         uint64_t& key) {
        uint64_t word;
        std::memcpy(&word, id, sizeof word);
        const unsigned bits = static_cast<unsigned>(8 * bytes);
        const uint64_t units = _bzhi_u64(word, bits);
        if ((units & kHighBits) != 0) return false;
        key = units | _bzhi_u64(kHighBits, bits);
        return true;
    }
#endif
    // Lookups ahead of keys from AsciiKey, for a reader that looks up a run
    // of them: the name of a key when its lookup changes nothing and cannot
    // fail, the ID being absent or its name already widened: true and the
    // name; false (name untouched) for a name not yet widened.
    // The key's home slot and the three after it, which hold nearly every
    // key, are compared with the key all at once, without a branch on what
    // they hold; the search goes on past them only when all four hold other
    // keys (a key held lies before the first free slot after its home). No
    // key has its home among the index's last three slots, so the four are
    // always in it.
    // The map's members are read once, when the finder is made, and held:
    // the stores of the names found, which the compiler cannot tell from
    // them, would otherwise have every lookup read them again. The finder
    // serves while the map is not changed.
    class CWindowFinder;

    size_t Size() const { return m_uCount; }

private:
    friend class CBatch;

    // A key and what it leads to: for a packed key the name's reference, for
    // a hashed key the index of its long entry. Twelve bytes, so that an
    // index of a million entries takes 16 MiB.
    struct Slot {
        unsigned char key[8];  // a uint64_t in memory order; all zero when the slot is free
        uint32_t ref;

        uint64_t Key() const {
            uint64_t word;
            std::memcpy(&word, key, sizeof word);
            return word;
        }
    };
    static_assert(sizeof(Slot) == 12);

    // A packed key holds unit i in byte i with the byte's high bit set, so
    // that "a" and "a" followed by a NUL unit differ and no packed key is 0;
    // a hashed key has the high bit of its lowest byte clear, so it never
    // equals a packed key, and another bit set, so it is never 0 either.
    static constexpr char16_t kNoName[1] = {u'\0'};
    static constexpr size_t kPackedUnits = 8;
    static constexpr uint64_t kHighBits = 0x8080808080808080u;
    static constexpr uint64_t kNotPacked = 0;

    // An ID of more than eight units or with a unit past ASCII: its units,
    // and the reference of its name.
    struct LongEntry {
        size_t offset;  // in m_strLongID
        size_t length;
        uint32_t nameRef;
    };

    // A name's reference: with kWidened, the index of its view in
    // m_vecWidened; without, the offset in m_pBytes of its length (one
    // byte, or kLongLength and four bytes) and its bytes.
    static constexpr uint32_t kWidened = uint32_t{1} << 31;
    static constexpr unsigned char kLongLength = 0xFF;

    // The packed key of one to eight bytes, or kNotPacked when one is past ASCII.
    static uint64_t PackBytes(const char* bytes, size_t count) {
        uint64_t word;
        if (count >= 4) {  // two loads of four that overlap when count < 8
            uint32_t low, high;
            std::memcpy(&low, bytes, 4);
            std::memcpy(&high, bytes + count - 4, 4);
            word = low | (uint64_t{high} << (8 * (count - 4)));
        } else {
            word = uint64_t{static_cast<unsigned char>(bytes[0])} |
                   uint64_t{static_cast<unsigned char>(bytes[count / 2])} << (8 * (count / 2)) |
                   uint64_t{static_cast<unsigned char>(bytes[count - 1])} << (8 * (count - 1));
        }
        if ((word & kHighBits) != 0) return kNotPacked;
        return word | (kHighBits >> (64 - 8 * count));
    }

    // The same for units.
    static uint64_t PackUnits(TextView id) {
        if (id.empty() || id.size() > kPackedUnits) return kNotPacked;
        uint64_t word = 0;
        for (size_t i = 0; i < id.size(); ++i) {
            if (id[i] >= 0x80) return kNotPacked;
            word |= uint64_t{0x80u | id[i]} << (8 * i);
        }
        return word;
    }

    // The hashed key of an ID given as units or as ASCII bytes.
    template <class Char>
    static uint64_t HashedKey(std::basic_string_view<Char> id) {
        uint64_t hash = 14695981039346656037u;  // FNV-1a over the units' values
        for (const Char ch : id) hash = (hash ^ static_cast<std::make_unsigned_t<Char>>(ch)) * 1099511628211u;
        return (hash & ~uint64_t{0x80}) | 0x100;
    }

    // Where the search for a key starts: its mixed bits scaled to the count
    // of homes, so that the last kWindowSlots - 1 slots are no key's home and
    // a lookup ahead's window never runs past the index. One multiply mixes
    // every byte of the key into the high bits, which the scaling takes.
    static size_t HomeIn(uint64_t key, size_t homes) {
        const uint64_t mixed = key * 0x9E3779B97F4A7C15u;
        __extension__ using Wide = unsigned __int128;
        return static_cast<size_t>((static_cast<Wide>(mixed) * homes) >> 64);
    }
    size_t HomeOf(uint64_t key) const { return HomeIn(key, m_uHomes); }
    size_t NextOf(size_t at) const { return at + 1 == m_uSlots ? 0 : at + 1; }

    // The slots a lookup ahead compares at once.
    static constexpr size_t kWindowSlots = 4;

    bool NameOfSlot(const Slot& slot, TextView& name) const {
        if (slot.Key() == 0) {
            name = NoName();
            return true;
        }
        return NameOfRef(slot.ref, name);
    }
    bool NameOfRef(uint32_t ref, TextView& name) const {
        if ((ref & kWidened) == 0) return false;
        name = m_vecWidened[ref & ~kWidened];
        return true;
    }

    // The slot holding the key, or the free slot where its search ends
    // (there is one: the index is never full). Same tells an entry with a
    // hashed key from another with the same key.
    template <class Same>
    Slot& SlotOf(uint64_t key, Same same) const {
        return SlotFrom(HomeOf(key), key, same);
    }
    template <class Same>
    Slot& SlotFrom(size_t home, uint64_t key, Same same) const {
        for (size_t at = home;; at = NextOf(at)) {
            Slot& slot = m_pSlot[at];
            const uint64_t held = slot.Key();
            if (held == 0 || (held == key && same(slot))) return slot;
        }
    }

    TextView NameOfPacked(uint64_t key) {
        if (m_uCount == 0) return NoName();
        Slot& slot = SlotOf(key, [](const Slot&) { return true; });
        return slot.Key() == 0 ? NoName() : NameOf(slot.ref);
    }

    // The name of an ID with a hashed key, given as units or as ASCII bytes.
    template <class Char>
    TextView NameOfLong(std::basic_string_view<Char> id) {
        if (m_uCount == 0) return NoName();
        Slot& slot = SlotOf(HashedKey(id), [&](const Slot& held) { return LongIDEquals(held.ref, id); });
        return slot.Key() == 0 ? NoName() : NameOf(m_vecLong[slot.ref].nameRef);
    }

    template <class Char>
    bool LongIDEquals(uint32_t index, std::basic_string_view<Char> id) const {
        const LongEntry& entry = m_vecLong[index];
        if (entry.length != id.size()) return false;
        const char16_t* stored = m_strLongID.data() + entry.offset;
        for (size_t i = 0; i < id.size(); ++i)
            if (stored[i] != static_cast<std::make_unsigned_t<Char>>(id[i])) return false;
        return true;
    }

    // The name a reference leads to, widened on its first lookup.
    TextView NameOf(uint32_t& ref) {
        if ((ref & kWidened) == 0) ref = Widen(ref);
        return m_vecWidened[ref & ~kWidened];
    }

    static bool IsAscii(ByteView bytes);

    // The reference of a name kept as bytes, or of one given as units.
    uint32_t KeepBytes(ByteView name) {
        const size_t at = m_uBytes;
        if (name.size() >= kLongLength || name.size() + 1 > m_uByteRoom - at) return KeepBytesSlowly(name);
        m_pBytes[at] = static_cast<char>(name.size());
        std::memcpy(m_pBytes.get() + at + 1, name.data(), name.size());
        m_uBytes = at + 1 + name.size();
        return static_cast<uint32_t>(at);  // the room is less than kWidened
    }
    uint32_t KeepBytesSlowly(ByteView name);
    uint32_t KeepUnits(TextView name);
    void GrowBytes(size_t least);
    // Decodes the bytes a reference leads to; the reference of their view.
    uint32_t Widen(uint32_t ref);
    // Room for units and their NUL that stay where they are until the map is
    // cleared, and the reference of the first count of them once they are
    // written there; KeepView puts the NUL behind them.
    char16_t* UnitRoom(size_t units);
    uint32_t KeepView(char16_t* units, size_t count);
    uint32_t KeepLongID(TextView id, uint32_t nameRef);

    // Adds the pairs in order, each unless its key (and for a hashed key, its
    // ID) is held already.
    void AddPending(const Pending* pending, size_t count);
    void Place(uint64_t key, uint32_t ref);
    // Makes the index at least this many slots, placing every key again.
    void Grow(size_t slots);

    std::unique_ptr<Slot[]> m_pSlot;  // at most three quarters full
    size_t m_uSlots = 0;
    size_t m_uHomes = 0;               // m_uSlots - kWindowSlots + 1 (0 while there are no slots)
    size_t m_uCount = 0;               // keys held
    std::unique_ptr<char[]> m_pBytes;  // the names as read, each after its length
    size_t m_uBytes = 0;
    size_t m_uByteRoom = 0;
    std::u16string m_strLongID;        // the units of the IDs with hashed keys
    std::vector<LongEntry> m_vecLong;
    std::vector<TextView> m_vecWidened;                   // the names widened so far
    std::vector<std::unique_ptr<char16_t[]>> m_vecBlock;  // where their units are
    char16_t* m_pBlockFree = nullptr;                     // the first free unit of the last block
    size_t m_uBlockRoom = 0;                              // and how many are free
    size_t m_uLastBlockUnits = 0;
};

class CTagNameMap::CWindowFinder {
public:
    explicit CWindowFinder(const CTagNameMap& map)
        : m_map(map), m_pSlot(map.m_pSlot.get()), m_uHomes(map.m_uHomes), m_pWidened(map.m_vecWidened.data()),
          m_bEmpty(map.m_uCount == 0) {}

    [[gnu::always_inline]] bool Find(uint64_t key, TextView& name) const {
        if (m_bEmpty) {
            name = NoName();
            return true;
        }
        const size_t home = HomeIn(key, m_uHomes);
        const Slot* window = &m_pSlot[home];
        unsigned matches = 0, frees = 0;
        for (unsigned i = 0; i < kWindowSlots; ++i) {
            const uint64_t held = window[i].Key();
            matches |= unsigned{held == key} << i;
            frees |= unsigned{held == 0} << i;
        }
        return NameOfWindow(window, key, matches, frees, name);
    }

#if defined(__x86_64__) || defined(_M_X64)
    // The same for a caller compiled for AVX2: the four keys gathered
    // into one vector from two loads.
    [[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2"))) bool FindAvx2(uint64_t key,
                                                                                TextView& name) const {
        if (m_bEmpty) {
            name = NoName();
            return true;
        }
        static_assert(sizeof(Slot) == 12 && kWindowSlots == 4);
        const Slot* window = &m_pSlot[HomeIn(key, m_uHomes)];
        const char* bytes = reinterpret_cast<const char*>(window);
        // The keys of slots 0 and 2 are the first and last lanes of the 32
        // bytes at the window's start, those of slots 1 and 3 of the 32 bytes
        // 12 further on; each pair spread to lanes 0 and 2 (1 and 3), so that
        // the keys are gathered in the slots' order and a lane is its slot.
        const __m256i even = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), 0xF0);
        const __m256i odd =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + sizeof(Slot))), 0xF0);
        const __m256i keys = _mm256_blend_epi32(even, odd, 0xCC);
        const auto lanesOf = [](__m256i equal) __attribute__((target("avx2"))) {
            return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(equal)));
        };
        const unsigned matches = lanesOf(_mm256_cmpeq_epi64(keys, _mm256_set1_epi64x(static_cast<long long>(key))));
        const unsigned frees = lanesOf(_mm256_cmpeq_epi64(keys, _mm256_setzero_si256()));
        return NameOfWindow(window, key, matches, frees, name);
    }
#endif

private:
    // The answer from the window: the slots that hold the key and the free ones, as bits.
    [[gnu::always_inline]] bool NameOfWindow(const Slot* window, uint64_t key, unsigned matches, unsigned frees,
                                             TextView& name) const {
        if (matches != 0) [[likely]] {
            const uint32_t ref = window[std::countr_zero(matches)].ref;
            if ((ref & kWidened) == 0) return false;
            name = m_pWidened[ref & ~kWidened];
            return true;
        }
        if (frees != 0) {
            name = NoName();
            return true;
        }
        return m_map.NameOfSlot(m_map.SlotFrom(static_cast<size_t>(window - m_pSlot) + kWindowSlots - 1, key,
                                               [](const Slot&) { return true; }),
                                name);
    }

    const CTagNameMap& m_map;
    const Slot* m_pSlot;
    size_t m_uHomes;
    const TextView* m_pWidened;
    bool m_bEmpty;
};

}  // namespace skarvel
