// The answers the HTML view's browser host gives its browser, as plain
// functions: the host site's fixed answers, its security manager's URL
// actions and zones, its service lookup, the caption of a page's message
// box and its drop target. The codes are the browser host interface's own.
#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class HostAnswer : std::uint32_t {
  Ok = 0x00000000,
  False = 0x00000001,  // the browser does it its own way
  NotImplemented = 0x80004001,
  NoInterface = 0x80004002,
  DefaultAction = 0x800C0011,  // the browser's zone settings decide
};

// The host's questions whose answer never changes.
enum class HostCall {
  ShowHelp,              // show-UI: help is not the host's
  TranslateAccelerator,  // UI handler: keys stay the browser's
  ShowContextMenu,       // the browser's standard menu
  GetDropTarget,         // the browser keeps its own drop target
  GetHostInfo,
  GetExternal,             // the view itself, to page scripts
  HandlerTwoFirstVersion,  // the second UI handler's inherited methods: none does anything
  GetOverrideKeyPath,      // no key path of its own
  SetSecuritySite,         // the security manager's other methods
  GetSecuritySite,
  MapUrlToZone,
  GetSecurityId,
  QueryCustomPolicy,
  SetZoneMapping,
  GetZoneMappings,
};

HostAnswer FixedHostAnswer(HostCall call);

// The host-information record: its size, flags and double-click behaviour.
struct HostInfo {
  std::uint32_t size = 20;
  std::uint32_t flags = 0;
  std::uint32_t doubleClick = 0;  // the browser's default
};
inline constexpr std::uint32_t kHostNo3dBorder = 0x4;
inline constexpr std::uint32_t kHostTheme = 0x40000;

// A URL action: its answer and the 32-bit policy written into the caller's
// buffer, if one is. ActiveX (0x1200-0x13FF) and script (0x1400-0x15FF)
// actions of a page on one of the service's hosts are allowed when the
// buffer can take the policy; everything else is the zone settings' call.
inline constexpr std::uint32_t kUrlPolicyAllow = 0;
struct UrlActionAnswer {
  HostAnswer answer = HostAnswer::DefaultAction;
  std::optional<std::uint32_t> policy;
};
UrlActionAnswer ProcessUrlAction(const QUrl& url, std::uint32_t action, std::size_t policyBufferSize,
                                 std::span<const QString> serviceHosts);

// A service lookup: only the security manager is offered, and only when it
// is asked for by its own service and interface ids.
inline const QUuid kIidInternetSecurityManager{QStringLiteral("{79eac9ee-baf9-11ce-8c82-00aa004ba90b}")};
struct ServiceAnswer {
  HostAnswer answer = HostAnswer::NoInterface;
  bool securityManager = false;  // the site's own, or none
};
ServiceAnswer QueryService(const QUuid& service, const QUuid& interface);

// The caption a page's message box is shown with: the view's own in place
// of the browser's standard caption, any other as the page gave it. None
// when the browser's standard caption cannot be had: the browser then shows
// the box itself.
std::optional<QString> PageMessageCaption(const QString& pageCaption, const std::optional<QString>& standardCaption,
                                          const QString& viewCaption);

// The drop target: every drag is answered, and nothing is ever accepted.
enum class DragCall { Enter, Over, Leave, Drop };
enum class DropEffect : std::uint32_t { None = 0 };
struct DragAnswer {
  HostAnswer answer = HostAnswer::Ok;
  DropEffect effect = DropEffect::None;
};
DragAnswer AnswerDrag(DragCall call);
