// The one door between cp1251 texts and Qt.
#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace orv {

QString ToQ(std::string_view cp1251);
std::string FromQ(const QString& s);
// Installs the Qt backends of the dialog service, the event pump and the help window.
void InstallQtPlatform();

}  // namespace orv
