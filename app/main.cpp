#include <QApplication>

#include "app/application.h"
#include "platform/app_font.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::LoadApplicationFont();
  CMyOrvsoftApp program;
  return program.InitInstance();
}
