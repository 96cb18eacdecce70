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

// What follows the last "\", "/" or ":" of a path; the whole text when it has none.
// Both separators count on every platform, so a name read from a path
// written elsewhere is cut the same way.
constexpr TextView LastPathComponent(TextView path) {
    const size_t last = path.find_last_of(u"\\/:");
    return last == TextView::npos ? path : path.substr(last + 1);
}

}  // namespace skarvel
