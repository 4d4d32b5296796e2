// An outside program built against the installed package: it includes the public headers of
// each library and uses one thing from each.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/PageData.h"
#include "trellis/base/geometry.h"
#include "zenkor.h"

int main() {
    trellis::Rect r(0, 0, 10, 10);
    std::string gbk = zen_utf8_to_gbk("\xE4\xB8\xAD");  // U+4E2D
    bool ok = r.contains({5, 5}) && gbk == "\xD6\xD0" && sizeof(PageData) > 0;
    std::puts(ok ? "consumer: ok" : "consumer: wrong answers");
    return ok ? 0 : 1;
}
