// Paths as texts: joining a folder and a name, and the last component.
#pragma once

#include "platform/os.h"
#include "platform/text.h"

namespace skarvel {

// The folder text as given, one platform separator, and the name.
inline CString JoinPath(TextView folder, TextView name) {
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).push_back(os::kPathSeparator);
    path.append(name);
    return CString(std::move(path));
}

}  // namespace skarvel
