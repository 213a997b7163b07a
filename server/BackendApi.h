#pragma once
// The maker's backend: the older "/api/..." endpoints, the newer "/apinew/..." endpoints and the
// fixed "/api.php/..." paths, over the accounts in SQLite.
#include <string>

#include "InteractionPicker.h"
#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class BackendApi {
 public:
  // The path served for each UrlKey (index = enum value) and NewUrlKey.
  static const std::vector<std::string>& urlKeyPaths();
  static const std::vector<std::string>& newUrlKeyPaths();

  explicit BackendApi(ServerContext& ctx);
  void registerRoutes(Router& router);
  InteractionPicker& picker() { return picker_; }

  // The user record of the account in the shape of the user-info reply's "data".
  Json playerData(const Account& a, const std::string& token, const Request& req) const;
  Json userFirstData(const Account& a, long long now) const;
  int maxLevel(const Account& a) const;

 private:
  enum class Style { Old, New };
  // Runs fn on the account of the request's token; answers the invalid-token marker otherwise.
  void withAccount(const Request& req, httplib::Response& res,
                   const std::function<Json(Account&, AccountStore::Tx&)>& fn);
  // The same for replies that change nothing: no write transaction.
  void readAccount(const Request& req, httplib::Response& res, const std::function<Json(Account&)>& fn);

  Json getToken(const Request& req);
  Json userInfo(Account& a, const Request& req);
  Json updatePcoin(Account& a, AccountStore::Tx& tx, const Request& req);
  Json updateAttr(Account& a, const Request& req);
  Json addBehavior(Account& a, AccountStore::Tx& tx, const Request& req, Style style);
  Json getGuide(Account& a);
  Json setGuide(Account& a, const Request& req);
  Json questionSearch(Account& a);
  Json questionSubmit(Account& a, AccountStore::Tx& tx, const Request& req);
  Json questionOneday(Account& a);
  Json aiSay(Account& a, AccountStore::Tx& tx, const Request& req);
  Json signIn(Account& a, AccountStore::Tx& tx, const Request& req);
  Json eat(Account& a, AccountStore::Tx& tx);
  Json buyPower(Account& a, AccountStore::Tx& tx, const Request& req);
  Json touched(Account& a, AccountStore::Tx& tx, const Request& req);
  Json waitInteract(Account& a, const Request& req);
  Json recordGame(Account& a, AccountStore::Tx& tx, const Request& req);
  Json loginFreq(Account& a);
  Json recordPsy(Account& a, AccountStore::Tx& tx, const Request& req);
  Json getInteract(Account& a, const Request& req);
  Json levelReset(Account& a, const Request& req);

  std::string today() const;
  ServerContext& ctx_;
  InteractionPicker picker_;
};

}  // namespace pibo::server
