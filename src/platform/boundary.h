// The edge between the library and its host: what becomes of an exception that
// reaches an operation of the interfaces, and the form of the one slot that
// compilers call differently.
#pragma once

#include <type_traits>

#include "skarvel.h"

namespace skarvel {

// Whether an exception raised inside an operation goes on to the host. On
// Windows it must not: a host built by another compiler cannot catch it, and
// it would end the host. There every operation returns its failure value
// instead. Elsewhere the host shares the C++ runtime and gets std::bad_alloc
// and std::system_error as they are.
#if defined(_WIN32)
inline constexpr bool kExceptionsReachHost = false;
#else
inline constexpr bool kExceptionsReachHost = true;
#endif

// Runs an operation's body and returns its result. Where exceptions may not
// reach the host, an exception makes it return the failure instead: a value,
// or what a callable that puts the object back in order returns.
//   AtBoundary(SKARVEL_E_FAIL, [&] { return Read(); })
//   AtBoundary([&] { m_bSearching = false; return nullptr; }, [&] { return Next(); })
template <class Failure, class Body>
auto AtBoundary(Failure&& failure, Body&& body) -> decltype(body()) {
    if constexpr (kExceptionsReachHost) {
        return body();
    } else {
        try {
            return body();
        } catch (...) {
            if constexpr (std::is_invocable_v<Failure&>) {
                return failure();
            } else {
                return failure;
            }
        }
    }
}

// CSkarvel with the slot of GetFileTimeInterval in the form that the public
// header gives it for this compiler, answered by Imp::FileTimeInterval.
template <class Imp>
class CSkarvelSlots : public CSkarvel {
public:
    using CSkarvel::GetFileTimeInterval;
#if defined(SKARVEL_EXPLICIT_STRUCT_RETURN)
    TimeInterval* GetFileTimeInterval(TimeInterval* pResult, const char16_t* FilePath) final {
        *pResult = static_cast<Imp*>(this)->FileTimeInterval(FilePath);
        return pResult;
    }
#else
    TimeInterval GetFileTimeInterval(const char16_t* FilePath) final {
        return static_cast<Imp*>(this)->FileTimeInterval(FilePath);
    }
#endif

protected:
    ~CSkarvelSlots() = default;
};

}  // namespace skarvel
