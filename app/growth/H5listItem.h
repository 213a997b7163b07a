#pragma once
#include <string>

namespace pibo {

// One entry of the user record's web-content list "h5list".
struct H5listItem {
    std::string id, title, imgUrl, url;
    int type = 0;
    int appTitle = 0;

    template <class V>
    void fields(V& v) {
        v("id", id);
        v("title", title);
        v("imgUrl", imgUrl);
        v("url", url);
        v("type", type);
        v("appTitle", appTitle);
    }
};

}  // namespace pibo
