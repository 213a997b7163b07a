#pragma once
// One child's lasting state as the backend keeps it.
#include <string>

#include "Wire.h"

namespace pibo::server {

struct Account {
  long long id = 0;
  std::string mobile;
  Json profile = Json::object();  // userName, realName, schoolName, ... (texts)
  double hp = 100, mp = 100, sp = 0, op = 0, ep = 100;
  int level = 1;
  long long pcoin = 20;
  long long power = 3;    // energy blocks owned
  double levelUp = 0;     // progress towards the next level, percent
  std::string eatDay;     // service day of the last feeding (yyyymmdd, UTC+8)
  int eatCount = 0;       // blocks eaten on eatDay
  std::string signinDay;  // service day of the last sign-in
  long long signinTotal = 0;
  long long expEnd = 0;    // end of the experience period, Unix seconds (0: none)
  long long lastSeen = 0;  // time of the last login-frequency request
  long long habitCount = 0;
  Json guide = Json::object();  // main, equip, grow, task, deye, jmp -> "0" / "1"
  long long questionIndex = 0;
  long long interactIndex = 0;
  std::string aisayDay;
  std::string buyDay;
  std::string touchDay;
  long long touchCount = 0;
  std::string psyDay;
  std::string activityDay;
  std::string activityDone;  // comma-separated conditions done on activityDay
  long long created = 0;
};

}  // namespace pibo::server
