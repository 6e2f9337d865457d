// The windows of the run, reached by callbacks, workers and pages. Pointers
// are observers: each window sets its own entry and the pop-ups that close
// for good clear theirs; null means the window is not open. The login and
// main windows belong to the top floor: the pages reach the main window only
// as their host.
#pragma once

class PageHost;
class CMyOrvsoftDlg;
class CMain;
class CMainPhone;
class CMainCallback;
class CMainMeetm;
class CMainFax;
class CMainAcct;
class CMainSms;
class CMainAddress;
class CInfo;
class CBind;
class CMeetmdAdd;
class CDuofang;
class CKefu;

struct PageRegistry {
  CMyOrvsoftDlg* loginDlg = nullptr;
  CMain* main = nullptr;
  // The main window as the pages see it; set and cleared with `main`.
  PageHost* host = nullptr;
  CMainPhone* mainPhone = nullptr;
  CMainCallback* mainCallback = nullptr;
  CMainMeetm* mainMeetm = nullptr;
  CMainFax* mainFax = nullptr;
  CMainAcct* mainAcct = nullptr;
  CInfo* info = nullptr;
  CBind* bind = nullptr;
  CMeetmdAdd* meetmdAdd = nullptr;
  CDuofang* duofang = nullptr;
  CKefu* kefu = nullptr;
};

extern PageRegistry g_pages;
