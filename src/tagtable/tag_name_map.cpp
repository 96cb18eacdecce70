#include "tagtable/tag_name_map.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/utf8.h"

namespace skarvel {

namespace {

constexpr size_t kLeastSlots = 64;
// Widened names are kept in blocks, which never move, so that a view stays
// valid: the first small (a table of a few names takes little), each next
// one twice the last up to the most (a longer name gets one of its own).
constexpr size_t kFirstBlockUnits = 256;
constexpr size_t kMostBlockUnits = 16 * 1024;
// How many pairs of a batch ahead of the one being placed have their slot
// asked of memory.
constexpr size_t kPrefetchAhead = 16;

// Slots for this many keys, at most three quarters full.
size_t SlotsFor(size_t keys) { return keys + keys / 3 + 1; }

[[noreturn]] void TooLarge() { throw std::length_error("tag name table too large"); }

void Prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

}  // namespace

void CTagNameMap::Reserve(size_t entries, size_t bytes) {
    if (bytes > m_uByteRoom) GrowBytes(bytes);
    if (SlotsFor(entries) > m_uSlots) Grow(SlotsFor(entries));
}

void CTagNameMap::AddIfAbsent(TextView id, TextView name) {
    const uint64_t packed = PackUnits(id);
    const Pending pair = packed != kNotPacked ? Pending{packed, KeepUnits(name)}
                                              : Pending{HashedKey(id), KeepLongID(id, KeepUnits(name))};
    AddPending(&pair, 1);
}

void CTagNameMap::CBatch::AddLong(ByteView id, ByteView name) {
    // Keyed by its units as they decode: bytes that decode alike are one ID.
    m_strID.clear();
    AppendUtf16(id, m_strID);
    const uint32_t nameRef = m_map.KeepBytes(name);
    // Its key is that of its units whatever bytes gave them, as a lookup finds it.
    const uint64_t packed = PackUnits(m_strID);
    m_pPending[m_uCount] = packed != kNotPacked
                              ? Pending{packed, nameRef}
                              : Pending{HashedKey(TextView(m_strID)), m_map.KeepLongID(m_strID, nameRef)};
    ++m_uCount;
}

TextView CTagNameMap::Find(TextView id) {
    const uint64_t packed = PackUnits(id);
    return packed != kNotPacked ? NameOfPacked(packed) : NameOfLong(id);
}

void CTagNameMap::AddPending(const Pending* pending, size_t count) {
    if (SlotsFor(m_uCount + count) > m_uSlots) Grow(std::max(SlotsFor(m_uCount + count), 2 * m_uSlots));
    // The home of each pair is found once, when its slot is asked for, and
    // waits in a ring until the pair is placed. The search of an addition
    // reads two or three slots from its home on average, which cross into the
    // next cache line for about a third of the homes (slots are 12 bytes): the
    // line of the third slot's last byte is asked for as well.
    size_t homes[kPrefetchAhead];
    auto ask = [&](size_t i) {
        homes[i % kPrefetchAhead] = HomeOf(pending[i].key);
        const Slot* first = &m_pSlot[homes[i % kPrefetchAhead]];
        Prefetch(first);
        Prefetch(reinterpret_cast<const char*>(first + 3) - 1);
    };
    for (size_t i = 0; i < std::min(count, kPrefetchAhead); ++i) ask(i);
    for (size_t i = 0; i < count; ++i) {
        const size_t home = homes[i % kPrefetchAhead];
        if (i + kPrefetchAhead < count) ask(i + kPrefetchAhead);
        const Pending& pair = pending[i];
        Slot* slot;
        if ((pair.key & 0x80) != 0) {
            slot = &SlotFrom(home, pair.key, [](const Slot&) { return true; });
        } else {
            const LongEntry& entry = m_vecLong[pair.ref];
            const TextView id(m_strLongID.data() + entry.offset, entry.length);
            slot = &SlotFrom(home, pair.key, [&](const Slot& held) { return LongIDEquals(held.ref, id); });
        }
        if (slot->Key() != 0) continue;  // the ID is held: its first name stays
        std::memcpy(slot->key, &pair.key, sizeof pair.key);
        slot->ref = pair.ref;
        ++m_uCount;
    }
}

void CTagNameMap::Place(uint64_t key, uint32_t ref) {
    size_t at = HomeOf(key);
    while (m_pSlot[at].Key() != 0) at = NextOf(at);
    std::memcpy(m_pSlot[at].key, &key, sizeof key);
    m_pSlot[at].ref = ref;
}

void CTagNameMap::Grow(size_t slots) {
    std::unique_ptr<Slot[]> held = std::make_unique<Slot[]>(std::max(slots, kLeastSlots));  // all free
    std::swap(held, m_pSlot);
    const size_t heldSlots = std::exchange(m_uSlots, std::max(slots, kLeastSlots));
    static_assert(kLeastSlots >= kWindowSlots);
    m_uHomes = m_uSlots - kWindowSlots + 1;
    for (size_t i = 0; i < heldSlots; ++i)
        if (const uint64_t key = held[i].Key(); key != 0) Place(key, held[i].ref);
}

uint32_t CTagNameMap::KeepBytesSlowly(ByteView name) {
    const size_t at = m_uBytes;
    if (m_uBytes + 5 + name.size() > m_uByteRoom) GrowBytes(m_uBytes + 5 + name.size());
    char* out = m_pBytes.get() + at;
    if (name.size() < kLongLength) {
        *out++ = static_cast<char>(name.size());
    } else {
        const auto length = static_cast<uint32_t>(name.size());
        *out++ = static_cast<char>(kLongLength);
        std::memcpy(out, &length, sizeof length);
        out += sizeof length;
    }
    std::memcpy(out, name.data(), name.size());
    m_uBytes = static_cast<size_t>(out - m_pBytes.get()) + name.size();
    return static_cast<uint32_t>(at);
}

void CTagNameMap::GrowBytes(size_t least) {
    // Offsets stay below kWidened, which marks a widened name's reference.
    if (least >= kWidened) TooLarge();
    const size_t room = std::min(std::max({least, 2 * m_uByteRoom, size_t{64}}), size_t{kWidened} - 1);
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(room);
    if (m_uBytes != 0) std::memcpy(bytes.get(), m_pBytes.get(), m_uBytes);
    m_pBytes = std::move(bytes);
    m_uByteRoom = room;
}

char16_t* CTagNameMap::UnitRoom(size_t units) {
    if (units > m_uBlockRoom) {
        const size_t size = std::max(units, m_vecBlock.empty() ? kFirstBlockUnits
                                                               : std::min(2 * m_uLastBlockUnits, kMostBlockUnits));
        if (m_vecBlock.size() == m_vecBlock.capacity()) m_vecBlock.reserve(2 * m_vecBlock.size() + 1);
        m_vecBlock.push_back(std::make_unique_for_overwrite<char16_t[]>(size));  // room made: cannot throw
        m_pBlockFree = m_vecBlock.back().get();
        m_uBlockRoom = size;
        m_uLastBlockUnits = size;
    }
    return m_pBlockFree;
}

uint32_t CTagNameMap::KeepView(char16_t* units, size_t count) {
    if (m_vecWidened.size() >= kWidened) TooLarge();
    m_vecWidened.emplace_back(units, count);
    units[count] = u'\0';
    m_pBlockFree += count + 1;
    m_uBlockRoom -= count + 1;
    return kWidened | static_cast<uint32_t>(m_vecWidened.size() - 1);
}

uint32_t CTagNameMap::KeepUnits(TextView name) {
    char16_t* units = UnitRoom(name.size() + 1);
    std::copy(name.begin(), name.end(), units);
    return KeepView(units, name.size());
}

uint32_t CTagNameMap::Widen(uint32_t ref) {
    const char* at = m_pBytes.get() + ref;
    size_t length = static_cast<unsigned char>(*at++);
    if (length == kLongLength) {
        uint32_t longLength;
        std::memcpy(&longLength, at, sizeof longLength);
        at += sizeof longLength;
        length = longLength;
    }
    char16_t* units = UnitRoom(length + 1);  // no byte gives more than one unit
    return KeepView(units, DecodeUtf16Into(ByteView(at, length), units, length));
}

uint32_t CTagNameMap::KeepLongID(TextView id, uint32_t nameRef) {
    if (m_vecLong.size() >= UINT32_MAX) TooLarge();
    const size_t offset = m_strLongID.size();
    m_strLongID.append(id);
    m_vecLong.push_back({offset, id.size(), nameRef});
    return static_cast<uint32_t>(m_vecLong.size() - 1);
}

bool CTagNameMap::IsAscii(ByteView bytes) {
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

}  // namespace skarvel
