/*
 * Gives the host's answers as functions of their inputs alone, with no state between calls: a
 * table for calls whose answer never varies, a range-and-host test for URL actions, a one-service
 * lookup, a caption swap for message boxes and a drop target that refuses everything.
 */
#include "web/html_view_policy.h"

namespace {

struct FixedAnswer {
  HostCall call;
  HostAnswer answer;
};

// FixedHostAnswer scans this in order, and a call that is not listed gets NotImplemented.
constexpr FixedAnswer kFixedAnswers[] = {
    {HostCall::ShowHelp, HostAnswer::NotImplemented},
    {HostCall::TranslateAccelerator, HostAnswer::NotImplemented},
    {HostCall::ShowContextMenu, HostAnswer::False},
    {HostCall::GetDropTarget, HostAnswer::False},
    {HostCall::GetHostInfo, HostAnswer::Ok},
    {HostCall::GetExternal, HostAnswer::Ok},
    {HostCall::HandlerTwoFirstVersion, HostAnswer::False},
    {HostCall::GetOverrideKeyPath, HostAnswer::Ok},
    {HostCall::SetSecuritySite, HostAnswer::DefaultAction},
    {HostCall::GetSecuritySite, HostAnswer::DefaultAction},
    {HostCall::MapUrlToZone, HostAnswer::DefaultAction},
    {HostCall::GetSecurityId, HostAnswer::DefaultAction},
    {HostCall::QueryCustomPolicy, HostAnswer::DefaultAction},
    {HostCall::SetZoneMapping, HostAnswer::DefaultAction},
    {HostCall::GetZoneMappings, HostAnswer::DefaultAction},
};

constexpr std::uint32_t kFirstActiveXAction = 0x1200;
// Together the two constants span both ranges in one comparison; e.g. 0x1400 passes, 0x1600 does
// not.
constexpr std::uint32_t kLastScriptAction = 0x15FF;  // script actions follow ActiveX's directly

bool OnServiceHost(const QUrl& url, std::span<const QString> serviceHosts) {
  const QString host = url.host();
  // A URL with no host never counts as the service's, so an empty entry in serviceHosts cannot
  // match.
  if (host.isEmpty()) return false;
  for (const QString& service : serviceHosts) {
    if (host.compare(service, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

HostAnswer FixedHostAnswer(HostCall call) {
  for (const FixedAnswer& row : kFixedAnswers) {
    if (row.call == call) return row.answer;
  }
  return HostAnswer::NotImplemented;
}

UrlActionAnswer ProcessUrlAction(const QUrl& url, std::uint32_t action, std::size_t policyBufferSize,
                                 std::span<const QString> serviceHosts) {
  const bool activeContent = action >= kFirstActiveXAction && action <= kLastScriptAction;
  // If either test fails, the browser's zone settings decide and no policy is written.
  if (!activeContent || !OnServiceHost(url, serviceHosts)) return {HostAnswer::DefaultAction, {}};
  // A buffer too small for the policy refuses the action outright; e.g. a 2-byte buffer gets
  // False.
  if (policyBufferSize < sizeof(std::uint32_t)) return {HostAnswer::False, {}};
  return {HostAnswer::Ok, kUrlPolicyAllow};
}

ServiceAnswer QueryService(const QUuid& service, const QUuid& interface) {
  if (service == kIidInternetSecurityManager && interface == kIidInternetSecurityManager) {
    return {HostAnswer::Ok, true};
  }
  return {HostAnswer::NoInterface, false};
}

std::optional<QString> PageMessageCaption(const QString& pageCaption, const std::optional<QString>& standardCaption,
                                          const QString& viewCaption) {
  if (!standardCaption) return std::nullopt;
  // Only a caption exactly equal to the standard one, case included, is replaced by the view's.
  return pageCaption == *standardCaption ? viewCaption : pageCaption;
}

DragAnswer AnswerDrag(DragCall) { return {HostAnswer::Ok, DropEffect::None}; }
