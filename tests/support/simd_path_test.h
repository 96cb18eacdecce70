// Tests that run once on each vector path the library can choose:
//   class Decoding : public test::OnEachSimdPath {};
//   INSTANTIATE_TEST_SUITE_P(Paths, Decoding, test::EachSimdPath(), test::SimdPathTestName);
//   TEST_P(Decoding, ...) { ... }   // runs as .../plain, .../sse2 and .../avx2
// A path this processor lacks is skipped; the path in use is restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/simd_path.h"

namespace skarvel::test {

class OnEachSimdPath : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override {
        if (UseSimdPath(GetParam()) != GetParam()) GTEST_SKIP() << "this processor has no " << SimdPathName(GetParam());
    }
    void TearDown() override { UseSimdPath(m_saved); }

private:
    SimdPath m_saved = ActiveSimdPath();
};

inline auto EachSimdPath() { return ::testing::Values(SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2); }

inline std::string SimdPathTestName(const ::testing::TestParamInfo<SimdPath>& path) {
    return SimdPathName(path.param);
}

}  // namespace skarvel::test
