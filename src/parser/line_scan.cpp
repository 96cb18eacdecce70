/*
 * Hands the line to the splitter of the caller's SIMD path, falling back to the plain one when no
 * vector path applies.
 */
#include "parser/line_scan.h"

namespace skarvel {

size_t SplitUsualLine(ByteView bytes, SimdPath path, RecordFields& fields) {
    using namespace line_scan_detail;
    // Empty input holds no line end, so fields stay untouched.
    if (bytes.empty()) return 0;
#if SKARVEL_LINE_SCAN_X86_64
    if (path == SimdPath::Avx2) return SplitUsualLineAvx2(bytes, fields);
    if (path == SimdPath::Sse2) return SplitUsualLineSse2(bytes, fields);
#else
    (void)path;
#endif
    return SplitUsualLinePlain(bytes, fields);
}

}  // namespace skarvel
