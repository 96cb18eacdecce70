// The parser's operations on enumerators and on the time range of a file name.
#include "parser/parser_imp.h"

namespace skarvel {

CEnumLogFile* CParserImp::CreateEnumLogFile(TimeInterval) { return nullptr; }

int32_t CParserImp::DestroyEnumLogFile(CEnumLogFile*) { return SKARVEL_E_ENUM_NOT_REGISTERED; }

TimeInterval CParserImp::GetFileTimeInterval(const char16_t*) { return TimeInterval{}; }

}  // namespace skarvel
