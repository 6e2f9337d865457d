#include <QApplication>
#include <array>

#include "app/application.h"
#include "platform/toolkit/app_font.h"
#include "platform/web/web_browser.h"
#include "web/html_view.h"

int main(int argc, char** argv) {
  // The two HTML views of the run: made here, gone at exit, never shown.
  const std::array<CDemoView1, 2> htmlViews;
  platform::PrepareWebBrowser();
  QApplication app(argc, argv);
  platform::LoadApplicationFont();
  CMyOrvsoftApp program;
  return program.InitInstance();
}
