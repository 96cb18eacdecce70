/*
 * Keeps one parser per folder text and hands out plain pointers to them, while the list stays
 * their owner until RemoveFileParser or the destructor ends them.
 */
#include "manager/skarvel_imp.h"

#include <algorithm>

namespace skarvel {

CSkarvelImp::~CSkarvelImp() {
    // Oldest first, so that each parser's files close in the order they were made.
    for (auto& parser : m_vecParser) parser.reset();
}

CParserImp* CSkarvelImp::GetFileParser(TextView FolderPath) const {
    for (const auto& parser : m_vecParser)
        if (parser->FolderPath() == FolderPath) return parser.get();
    return nullptr;
}

CSkarvel* CSkarvelImp::AddFileParser(const char16_t* FolderPath) {
    return AtBoundary(nullptr, [&]() -> CSkarvel* {
        const TextView folder = ViewOf(FolderPath);
        if (CParserImp* existing = GetFileParser(folder)) return existing;
        // The list holds pointers, so its growth moves those and not the parsers; pointers handed
        // out earlier stay valid.
        m_vecParser.push_back(std::make_unique<CParserImp>(CString(folder)));
        return m_vecParser.back().get();
    });
}

int32_t CSkarvelImp::RemoveFileParser(CSkarvel* pParser) noexcept {
    const auto found = std::find_if(m_vecParser.begin(), m_vecParser.end(), [&](const auto& parser) {
        return pParser != nullptr && static_cast<CSkarvel*>(parser.get()) == pParser;
    });
    if (found == m_vecParser.end()) return SKARVEL_E_PARSER_NOT_REGISTERED;
    // Destroys the parser too, so pParser must not be used afterwards.
    m_vecParser.erase(found);
    return SKARVEL_OK;
}

}  // namespace skarvel
