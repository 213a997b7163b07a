#pragma once
#include <string>
#include <vector>

#include "app/growth/H5list2Item.h"
#include "app/growth/H5listItem.h"

namespace pibo {

// The child's user record. Every value the app reads as a number is carried as text.
struct PlayerData {
    std::string userName;
    std::string ep;  // roaming energy 0-100
    std::string op;
    std::string sp;
    std::string mp;  // walking stamina 0-100
    std::string hp;  // health 0-100
    std::string pcoin;
    std::vector<std::string> h5list3;
    std::vector<H5list2Item> h5list2;
    std::vector<H5listItem> h5list;
    std::string token;  // sent as "token" by the requests made after the main scene is up
    std::string level;  // "1".."5", "6" with a custom-school model
    std::string memberId;
    std::string realName;
    std::string className;
    std::string schoolName;
    std::string mobile;
    std::string email;
    std::string avatar;
    std::string gender;
    std::string status;
    std::string grade;
    std::string role;
    std::string imId;
    std::string imUserSig;
    std::string isBindMobile;
    int isBind = 0;
    std::string proposal;
    std::string dream;
    std::string main;
    std::string equip;
    std::string grow;
    std::string task;
    std::string deye;
    std::string jmp;

    // The attribute fields that attribute replies carry: "hp", "mp", "sp", "op", "ep", "level".
    static const std::vector<std::string>& AttributeKeys();
    // The text of one of those attributes; null for any other key.
    std::string* attribute(const std::string& key);

    template <class V>
    void fields(V& v) {
        v("userName", userName);
        v("ep", ep);
        v("op", op);
        v("sp", sp);
        v("mp", mp);
        v("hp", hp);
        v("pcoin", pcoin);
        v("h5list3", h5list3);
        v("h5list2", h5list2);
        v("h5list", h5list);
        v("token", token);
        v("level", level);
        v("memberId", memberId);
        v("realName", realName);
        v("className", className);
        v("schoolName", schoolName);
        v("mobile", mobile);
        v("email", email);
        v("avatar", avatar);
        v("gender", gender);
        v("status", status);
        v("grade", grade);
        v("role", role);
        v("imId", imId);
        v("imUserSig", imUserSig);
        v("isBindMobile", isBindMobile);
        v("isBind", isBind);
        v("proposal", proposal);
        v("dream", dream);
        v("main", main);
        v("equip", equip);
        v("grow", grow);
        v("task", task);
        v("deye", deye);
        v("jmp", jmp);
    }
};

}  // namespace pibo
