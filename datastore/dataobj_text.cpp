// Text, XML and HTML renderings of a table.
#include "dataobj.h"
#include "dataobj_internal.h"
#include "kvutils.h"

namespace dobj {

std::string TDataObj::RecToText(char) { return std::string(); }
void TDataObj::AllToText(const std::string&, char, const std::string&) {}
void TDataObj::AddFromStr(const std::string&, const std::string&) {}
void TDataObj::AddFromText(const std::string&, const std::string&) {}
std::string TDataObj::AllToXML() { return std::string(); }
std::string TDataObj::GetValue(const std::string&) { return std::string(); }
std::string TDataObj::MakeHTMLPage(const std::string&) { return std::string(); }

}  // namespace dobj
