// The web form tests' pieces: form-text builders for the download and post
// controls and their actions, and the reply texts a server may send.
#pragma once

#include <string>

#include "tests/forms/FormsTestSupport.h"

namespace qlweb {

using qlforms::Lines;
using qlforms::Obj;
using qlforms::P;
using qlforms::PObj;
using qlforms::Record;

// A download control named name; status control "Status", the three actions
// recording "ok", "failed" and "tick" unless extra lines replace them.
inline std::string Download(const std::string& name, const std::string& url, const std::string& destination,
                            const Lines& extra = {}) {
  Lines properties = {P("Control Name", name), P("Source URL", url), P("Destination File Path", destination),
                      P("Name Of Status Form Static Control", "Status")};
  properties.insert(properties.end(), extra.begin(), extra.end());
  return Obj("CFormWebDownloadURLControl", properties);
}

inline std::string RecordingOutcomes() {
  return PObj("Transfer Succeeded Action", Record("ok")) + PObj("Transfer Failed Action", Record("failed"));
}

// A post control named name, with its displays "Status", "Repost" and "Reject"
// and actions recording "rejected" and "post failed".
inline std::string Post(const std::string& name, const std::string& server, const std::string& path,
                        const Lines& extra = {}) {
  Lines properties = {P("Control Name", name),
                      P("Server Name", server),
                      P("Submit To Path", path),
                      P("Name Of Status Form Static Control", "Status"),
                      P("Name Of Repost Message Form Static Control", "Repost"),
                      P("Name Of Reject Error Display Static Control", "Reject"),
                      PObj("Server Rejected Action", Record("rejected")),
                      PObj("Form Post Failed Action", Record("post failed"))};
  properties.insert(properties.end(), extra.begin(), extra.end());
  return Obj("CFormWebPostFormControl", properties);
}

inline std::string StartDownloadAction(const std::string& control) {
  return Obj("CFormActionInitiateWebDownloadURL", {P("Name Of Form Web Download URL Control", control)});
}

inline std::string StartPostAction(const std::string& control) {
  return Obj("CFormActionInitiateWebPostForm", {P("Name Of Form Web Post Form Control", control)});
}

inline const char kDefaultServerMessage[] =
    "The game encountered an unknown error while processing your order.  Please try again";

// The reply variants a server may send: name, body, the outcome the page
// shows ("rejected", "repost" or "post failed") and the message it shows.
struct ReplyCase {
  const char* name;
  std::string body;
  const char* outcome;
  std::string message;
};

inline std::vector<ReplyCase> ReplyCases() {
  const std::string crlf = "CPurchaseRequestResponse\r\n{\r\nMessage From Server=Card declined\r\n";
  return {
      {"return", crlf + "Navigation Mode=Return To Order Form\r\n}\r\n", "rejected", "Card declined"},
      {"close", crlf + "Navigation Mode=Close Purchase Window\r\n}\r\n", "rejected", "Card declined"},
      {"repost", "CPurchaseRequestResponse\r\n{\r\nMessage From Server=Busy, retrying\r\nNavigation Mode=AutoRepost "
                 "Form\r\n}\r\n",
       "repost", "Busy, retrying"},
      {"class-only", "CPurchaseRequestResponse\r\n{\r\n}\r\n", "rejected", kDefaultServerMessage},
      {"empty-message", "CPurchaseRequestResponse\r\n{\r\nMessage From Server=\r\n}\r\n", "rejected", "Default"},
      {"letter-case", "cPurchaseRequestResponse\r\n{\r\nMessage From Server=x\r\n}\r\n", "post failed", "Default"},
      {"html", "<html><body>Internal error</body></html>", "post failed", "Default"},
      {"unknown-mode", crlf + "Navigation Mode=Go Away\r\n}\r\n", "post failed", "Default"},
      {"brace-line", crlf + "{\r\n}\r\n}\r\n", "post failed", "Default"},
      {"lf", "CPurchaseRequestResponse\n{\nMessage From Server=Sold out\nWebForm Page=2\n}\n", "rejected", "Sold out"},
      {"other-class", "CPurchaseRequestResponseX\r\n{\r\n}\r\n", "post failed", "Default"},
      {"oversized", crlf + "New Window Title=" + std::string((1u << 20) + 16, 't') + "\r\n}\r\n", "post failed",
       "Default"},
  };
}

}  // namespace qlweb
