// The embedded web browser control: an empty child window until it is told
// a page, then a view of that page. The browser itself (Qt WebEngine, its
// ~150 MB of libraries and its helper processes) is a module of the program,
// loaded in the background when the first window holding a control shows;
// a control that is never told a page never starts it. Without the module a
// control stays empty, and navigating it does nothing.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace platform {

class WebView;

// Before the application object exists: what the browser needs fixed then
// (as root its helper processes cannot run in their sandbox, which Chromium
// refuses to set up for root). Nothing of it loads or starts anything.
void PrepareWebBrowser();

class WebBrowser : public QWidget {
  Q_OBJECT

 public:
  explicit WebBrowser(QWidget* parent);
  ~WebBrowser() override;

  // Takes the address as it is and returns at once; the page loads inside
  // the control afterwards, in the control's own way (its error page when
  // the address cannot be reached).
  void Navigate(const QString& url);
  // The address last given to Navigate, empty before.
  QString RequestedUrl() const { return requested_; }
  // True once the page last asked for has loaded.
  bool Loaded() const { return loaded_; }
  // The address of the page shown, empty before one is.
  QUrl ShownUrl() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateView();

  std::unique_ptr<WebView> view_;
  QString requested_;
  bool loaded_ = false;
};

}  // namespace platform
