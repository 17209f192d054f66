#pragma once
// Owners of the libcurl objects a request builds, so that every path out of it frees them.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace zelk_net {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// Appends a copy of `line`; false when memory ran out, the list then being as it was.
inline bool append_line(CurlList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  (void)list.release();  // `longer` is the same list, grown
  list.reset(longer);
  return true;
}

}  // namespace zelk_net
