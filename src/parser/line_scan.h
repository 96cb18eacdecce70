// The usual record line, split from one vector scan of its first bytes: a
// window of up to 64 bytes classified at once into line ends, separators and
// bytes up to the blank (white space and control bytes), from which the
// line's shape is read off. Bytes past ASCII need no class: the split treats
// them as any other byte of a field.
#pragma once

#include <cstddef>

#include "base/simd_path.h"
#include "base/text.h"
#include "parser/record_line.h"

namespace skarvel {

// The bytes after a line's start that the scan may read.
inline constexpr size_t kLineScanBytes = 64;

// The line at the start of bytes when it has the usual shape: a time, a tag ID
// and a value, none of them empty, no white space in the line, the separator
// after the tag ID not doubled, and the line end within the first 64 bytes:
//   "5759F7AC,101,23.5\r\n"    => 5759F7AC | 101 | 23.5, 19 bytes taken
//   "5759F7AC,101,23.5,x\n"    => 5759F7AC | 101 | 23.5, 20 bytes taken
//   "5759F7AC,101, 23.5\n", "5759F7AC,,23.5\n", "5759F7AC,101\n" => 0
// For such a line the general rule of SplitRecordLine gives the same fields;
// these fields are set and the bytes of the line and its line end returned.
// Any other line gives 0 and leaves fields as they were. bytes.data() must
// be readable for kLineScanBytes bytes, past bytes.size() too: what lies
// beyond the size is read but ignored.
size_t SplitUsualLine(ByteView bytes, SimdPath path, RecordFields& fields);

}  // namespace skarvel
