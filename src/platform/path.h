// Paths as texts: joining a folder and a name, and the last component.
#pragma once

#include "platform/os.h"
#include "base/text.h"

namespace skarvel {

// The folder text as given, one platform separator, and the name.
inline CString JoinPath(TextView folder, TextView name) {
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).push_back(os::kPathSeparator);
    path.append(name);
    return CString(std::move(path));
}

// The last component of a path: what follows the last "\", "/" or ":" that is
// followed by a character other than "\" and "/"; the whole text when no
// separator is. So a separator at the end cuts nothing, and a ":" before a
// slash gives way to the slash:
//   LastPathComponent(u"D:\\Logs\\a_b.csv")  // u"a_b.csv"
//   LastPathComponent(u"logs/a_b.csv/")      // u"a_b.csv/"
//   LastPathComponent(u"a_b.csv\\")          // u"a_b.csv\\" (whole)
//   LastPathComponent(u"x:")                 // u"x:" (whole)
//   LastPathComponent(u"D:/logs//")          // u"logs//"
// Both separators count on every platform, so a name read from a path
// written elsewhere is cut the same way.
constexpr TextView LastPathComponent(TextView path) {
    // next: the index of the character after a candidate separator.
    for (size_t next = path.size(); next-- > 1;) {
        const char16_t separator = path[next - 1];
        const char16_t after = path[next];
        if ((separator == u'\\' || separator == u'/' || separator == u':') && after != u'\\' && after != u'/')
            return path.substr(next);
    }
    return path;
}

}  // namespace skarvel
