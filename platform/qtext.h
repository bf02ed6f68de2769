// The one door between cp1251 texts and Qt.
#pragma once
#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

QString ToQ(std::string_view cp1251);
std::string FromQ(const QString& s);
// A Windows colour value 0x00BBGGRR.
QColor WinColor(uint32_t bgr);
// Installs the Qt backends of the dialog service, the event pump and the help window.
void InstallQtPlatform();
// Takes them out again and frees the help window: a library that installed them
// calls this before it is unloaded.
void ReleaseQtPlatform();

}  // namespace orv
