// Accounts of the liblinphone engine: the transport's own account, service
// accounts with their credentials, and their registration reports.
#include <cstring>

#include "sip/linphone_engine.h"
#include "sip/log_filter.h"

namespace sip {

int LinphoneEngine::AddLocalAccount(bool makeDefault, int* accountId) {
  if (!Usable()) return 1;
  const int id = nextAccountId_++;
  accounts_[id] = AccountRecord{};
  if (makeDefault) {
    defaultAccount_ = id;
    linphone_core_set_default_account(core_.get(), nullptr);
  }
  if (accountId) *accountId = id;
  return 0;
}

int LinphoneEngine::AddAccount(const AccountConfig& config, bool makeDefault, int* accountId) {
  if (!Usable()) return 1;
  if (strcasecmp(config.scheme.c_str(), "Digest") != 0) return 1;
  const AddressPtr identity = ParseAddress(config.id);
  const AddressPtr server = ParseAddress(config.registrarUri);
  if (!identity || !server) return 1;
  LinphoneCore* core = core_.get();
  const DispatchScope scope(this);

  const AccountParamsPtr params(linphone_core_create_account_params(core));
  if (linphone_account_params_set_identity_address(params.get(), identity.get()) != 0) return 1;
  if (linphone_account_params_set_server_address(params.get(), server.get()) != 0) return 1;
  // Requests outside a dialog (MESSAGE) go through the server as well.
  linphone_account_params_enable_outbound_proxy(params.get(), TRUE);
  linphone_account_params_enable_register(params.get(), TRUE);
  linphone_account_params_set_expires(params.get(), config.regExpirySec);
  linphone_account_params_enable_publish(params.get(), FALSE);

  // Realm "*" stands for any realm: liblinphone matches a missing realm so.
  const char* realm = (config.realm.empty() || config.realm == "*") ? nullptr : config.realm.c_str();
  const AuthInfoPtr auth(linphone_factory_create_auth_info(linphone_factory_get(), config.username.c_str(), nullptr,
                                                           config.password.c_str(), nullptr, realm, nullptr));
  if (!auth) return 1;
  LogGate::AddSecret(config.password);

  AccountPtr account(linphone_core_create_account(core, params.get()));
  if (!account) return 1;
  const int id = nextAccountId_++;
  accounts_[id] = AccountRecord{AccountPtr(linphone_account_ref(account.get())),
                                AuthInfoPtr(linphone_auth_info_clone(auth.get())), false, true};
  linphone_core_add_auth_info(core, auth.get());
  if (linphone_core_add_account(core, account.get()) != 0) {
    accounts_.erase(id);
    KeepLiveCredentials();
    return 1;
  }
  if (makeDefault) {
    defaultAccount_ = id;
    linphone_core_set_default_account(core, account.get());
  }
  if (accountId) *accountId = id;
  return 0;
}

int LinphoneEngine::DefaultAccount() const { return defaultAccount_; }

int LinphoneEngine::RemoveAccount(int accountId) {
  if (!Usable()) return 1;
  const auto it = accounts_.find(accountId);
  if (it == accounts_.end() || it->second.removed) return 1;
  it->second.removed = true;
  if (defaultAccount_ == accountId) defaultAccount_ = -1;
  // Removing an account from inside its own report would pull it from under
  // liblinphone: it waits for the outermost callback to return.
  deferred_.push_back([this, accountId] {
    const auto record = accounts_.find(accountId);
    if (record == accounts_.end()) return;
    if (record->second.account && core_) {
      const DispatchScope scope(this);
      LinphoneAccount* account = record->second.account.get();
      if (linphone_core_get_default_account(core_.get()) == account)
        linphone_core_set_default_account(core_.get(), nullptr);
      linphone_core_remove_account(core_.get(), account);
    }
    accounts_.erase(record);
    KeepLiveCredentials();
  });
  if (dispatchDepth_ == 0) RunDeferred();
  return 0;
}

void LinphoneEngine::KeepLiveCredentials() {
  if (!core_) return;
  // liblinphone answers a challenge with any credentials it holds for the
  // user name, and fills in their realm once they were used: credentials
  // left behind by a removed account would answer for the next account of
  // that user, with the old password. It holds the live accounts' only.
  LinphoneCore* core = core_.get();
  linphone_core_clear_all_auth_info(core);
  for (const auto& [id, record] : accounts_) {
    if (record.credentials && !record.removed) linphone_core_add_auth_info(core, record.credentials.get());
  }
}

void LinphoneEngine::HandleRegistration(LinphoneAccount* account, LinphoneRegistrationState state) {
  int accountId = -1;
  for (const auto& [id, record] : accounts_) {
    if (record.account.get() == account && !record.removed) accountId = id;
  }
  if (accountId < 0) return;
  // A registration under way keeps the core iterated often until it ends.
  accounts_[accountId].registering = state == LinphoneRegistrationProgress;
  if (!callbacks_) return;
  RegInfo reg;
  reg.accountId = accountId;
  switch (state) {
    case LinphoneRegistrationOk:
      reg.statusCode = 200;
      reg.reason = "OK";
      reg.registered = true;
      break;
    case LinphoneRegistrationFailed: {
      const LinphoneErrorInfo* error = linphone_account_get_error_info(account);
      reg.statusCode = error ? linphone_error_info_get_protocol_code(error) : 0;
      if (const char* phrase = error ? linphone_error_info_get_phrase(error) : nullptr) reg.reason = phrase;
      // No answer at all (after the transaction time-out, 32 s) is a
      // time-out, whatever code the engine makes up for it.
      if (reg.statusCode < 300 || NoAnswer(error)) {
        reg.statusCode = 408;
        reg.reason = "Request Timeout";
      }
      break;
    }
    case LinphoneRegistrationCleared:
      reg.statusCode = 200;
      reg.reason = "Unregistered";
      break;
    default:
      return;  // progress and idle are not reports
  }
  callbacks_->OnRegState(reg);
}

LinphoneProxyConfig* LinphoneEngine::ProxyOf(int accountId) const {
  const auto it = accounts_.find(accountId);
  if (it == accounts_.end() || !it->second.account) return nullptr;
  const LinphoneAddress* identity =
      linphone_account_params_get_identity_address(linphone_account_get_params(it->second.account.get()));
  for (const bctbx_list_t* node = linphone_core_get_proxy_config_list(core_.get()); node; node = node->next) {
    auto* proxy = static_cast<LinphoneProxyConfig*>(node->data);
    const LinphoneAddress* proxyIdentity = linphone_proxy_config_get_identity_address(proxy);
    if (proxyIdentity && identity && linphone_address_weak_equal(proxyIdentity, identity)) return proxy;
  }
  return nullptr;
}

}  // namespace sip
