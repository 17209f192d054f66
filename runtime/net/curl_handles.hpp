#pragma once
// Owners of the libcurl objects a request builds, so that every path out of it frees them.
#include <curl/curl.h>

#include <string>

#include "base/c_handle.hpp"

namespace zelk_net {

using CurlEasy = base::CHandle<CURL, curl_easy_cleanup>;
using CurlList = base::CHandle<curl_slist, curl_slist_free_all>;

// Appends a copy of `line`; false when memory ran out, the list then being as it was.
inline bool append_line(CurlList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  (void)list.release();  // `longer` is the same list, grown
  list.reset(longer);
  return true;
}

}  // namespace zelk_net
