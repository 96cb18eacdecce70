// Reading the records of an open log file.
#include "parser/parser_imp.h"

namespace skarvel {

// Record reading comes with its own work; until then no record is read.
int32_t CParserImp::GetFirstRecord(SkarvelFileHandle, FileContent&) { return SKARVEL_E_FAIL; }
int32_t CParserImp::GetNextRecord(SkarvelFileHandle, FileContent&) { return SKARVEL_E_FAIL; }

}  // namespace skarvel
