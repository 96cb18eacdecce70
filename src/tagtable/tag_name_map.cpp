#include "tagtable/tag_name_map.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace skarvel {

void CTagNameMap::Clear() {
    m_strText.clear();
    m_vecEntry.clear();
    // The index keeps its size: a table is mostly loaded again at about its size.
    std::fill(m_vecSlot.begin(), m_vecSlot.end(), Slot{kEmpty, 0});
}

void CTagNameMap::Reserve(size_t entries, size_t units) {
    m_vecEntry.reserve(entries);
    m_strText.reserve(units);
    if (2 * entries > m_vecSlot.size()) Grow(2 * entries);
}

void CTagNameMap::AddIfAbsent(TextView id, TextView name, uint64_t hash) {
    if (FindEntry(id, hash) != nullptr) return;
    if (m_vecEntry.size() >= UINT32_MAX - 1 || id.size() > UINT32_MAX || name.size() > UINT32_MAX)
        throw std::length_error("tag name table too large");
    if (2 * (m_vecEntry.size() + 1) > m_vecSlot.size()) Grow(2 * m_vecSlot.size());
    const Entry entry{m_strText.size(), static_cast<uint32_t>(id.size()), static_cast<uint32_t>(name.size())};
    m_strText.append(id).append(name);
    m_vecEntry.push_back(entry);
    Place(hash, static_cast<uint32_t>(m_vecEntry.size()));
}

void CTagNameMap::Place(uint64_t hash, uint32_t index) {
    size_t at = SlotOf(hash);
    while (m_vecSlot[at].index != kEmpty) at = (at + 1) & (m_vecSlot.size() - 1);
    m_vecSlot[at] = Slot{index, TagOf(hash)};
}

bool CTagNameMap::IsAscii(ByteView bytes) {
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

void CTagNameMap::Grow(size_t least) {
    const size_t slots = std::bit_ceil(std::max<size_t>(least, 64));
    m_vecSlot.assign(slots, Slot{kEmpty, 0});
    m_uShift = 64 - static_cast<unsigned>(std::countr_zero(slots));
    for (size_t i = 0; i < m_vecEntry.size(); ++i) {
        const Entry& entry = m_vecEntry[i];
        Place(HashOf(TextView(m_strText.data() + entry.offset, entry.idLength)), static_cast<uint32_t>(i + 1));
    }
}

}  // namespace skarvel
