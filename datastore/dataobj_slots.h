// The process-wide registry behind the 4-byte text (vStr) and nested-table (OBJ) slots
// of records. A handle is (generation << 24) | (index + 1), never 0, and is never issued
// twice. A handle that is no longer live (freed, moved away, or read from a file) reads
// as empty.
#pragma once
#include <cstdint>
#include <string>

namespace dobj {

class TDataObj;

namespace slots {

uint32_t NewStr(std::string s);
// True and the text when h is a live text handle.
bool GetStr(uint32_t h, std::string& out);
bool IsStr(uint32_t h);
// Registers obj as owned by a slot; obj must not be owned elsewhere.
uint32_t NewObj(TDataObj* obj);
TDataObj* GetObj(uint32_t h);
// Frees a live handle: the text is dropped, the table deleted. Stale handles: nothing.
void Free(uint32_t h);
// Releases a table handle without deleting the table; returns the table (or null).
TDataObj* Detach(uint32_t h);
// Every registered table whose parent is `gone` gets no parent (a borrower that goes
// away may have been the parent of the lender's tables it reached).
void ForgetParent(const TDataObj* gone);
// The live handle of the slot that owns obj, or 0.
uint32_t OwnerOf(const TDataObj* obj);
// A live handle of any kind.
bool Live(uint32_t h);
// Live entries (tests: nothing leaks).
size_t LiveCount();

}  // namespace slots
}  // namespace dobj
