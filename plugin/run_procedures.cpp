// The procedures of the results form's job run. The measurement procedures derive
// from orv::TSignalProcedures and are made here in its place.
#include "proc_common.h"
#include "result1.h"

std::unique_ptr<orv::TRunProcedures> MakeRunProcedures(TResult1&) {
  return std::make_unique<orv::TSignalProcedures>();
}
