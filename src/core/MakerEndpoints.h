#pragma once

// The maker's addresses that the program opens or contacts: the update
// service, the web pages behind the help entries, the about box and the close
// button, and the mail contacts. They live here and nowhere else.

namespace maker {

// Answers a GET with {"latest_version", "changelog", "download_url"}.
inline constexpr char kUpdateServiceUrl[] = "https://updates.corvantis-tools.com/datarecovery/latest.json";
inline constexpr char kHomePageUrl[] = "https://www.corvantis-tools.com/";
inline constexpr char kAboutPageUrl[] = "https://www.corvantis-tools.com/about";
inline constexpr char kContactPageUrl[] = "https://www.corvantis-tools.com/contact";
inline constexpr char kWebSiteUrl[] = "https://www.corvantis-tools.com";
inline constexpr char kSupportEmail[] = "support@corvantis-tools.com";
inline constexpr char kSalesEmail[] = "sales@corvantis-tools.com";

} // namespace maker
