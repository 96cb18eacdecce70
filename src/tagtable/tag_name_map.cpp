#include "tagtable/tag_name_map.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace skarvel {

void CTagNameMap::Clear() {
    m_strText.clear();
    m_vecEntry.clear();
    // The index keeps its size: a table is mostly loaded again at about its size.
    std::fill(m_vecSlot.begin(), m_vecSlot.end(), kEmpty);
}

void CTagNameMap::AddIfAbsent(TextView id, TextView name) {
    const uint64_t packed = Pack(id);
    if (FindEntry(id, packed) != nullptr) return;
    if (m_vecEntry.size() >= UINT32_MAX - 1 || id.size() > UINT32_MAX || name.size() > UINT32_MAX)
        throw std::length_error("tag name table too large");
    if (2 * (m_vecEntry.size() + 1) > m_vecSlot.size()) Grow();
    const Entry entry{HashOf(id, packed), packed, m_strText.size(), static_cast<uint32_t>(id.size()),
                      static_cast<uint32_t>(name.size())};
    m_strText.append(id).append(name);
    m_vecEntry.push_back(entry);
    size_t slot = SlotOf(entry.hash);
    while (m_vecSlot[slot] != kEmpty) slot = (slot + 1) & (m_vecSlot.size() - 1);
    m_vecSlot[slot] = static_cast<uint32_t>(m_vecEntry.size());
}

bool CTagNameMap::IsAscii(ByteView bytes) {
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

void CTagNameMap::Grow() {
    const size_t slots = m_vecSlot.empty() ? 64 : 2 * m_vecSlot.size();
    m_vecSlot.assign(slots, kEmpty);
    m_uShift = 64 - static_cast<unsigned>(std::countr_zero(slots));
    for (size_t i = 0; i < m_vecEntry.size(); ++i) {
        size_t slot = SlotOf(m_vecEntry[i].hash);
        while (m_vecSlot[slot] != kEmpty) slot = (slot + 1) & (slots - 1);
        m_vecSlot[slot] = static_cast<uint32_t>(i + 1);
    }
}

}  // namespace skarvel
