#include "ingest/warm_up.hpp"

#include <string_view>

#include "ingest/parse_message.hpp"

namespace mail::ingest {
namespace {

// Encoded words, a Latin-1 quoted-printable part and an HTML alternative: the paths a first
// ordinary message takes through the parser.
constexpr std::string_view kWarmUpMessage =
    "From: =?ISO-8859-1?Q?J=F6rg?= <a@example.test>\r\n"
    "To: b@example.test\r\n"
    "Subject: =?UTF-8?B?w5xiZXJzaWNodA==?=\r\n"
    "Date: Mon, 2 Mar 2026 10:00:00 +0000\r\n"
    "Message-ID: <warm-up@example.test>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=\"b\"\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Gr=FC=DFe\r\n"
    "--b\r\n"
    "Content-Type: text/html; charset=windows-1252\r\n"
    "\r\n"
    "<p>Gr&uuml;&szlig;e</p>\r\n"
    "--b--\r\n";

}  // namespace

void warm_up_parser() {
  (void)parse_message(kWarmUpMessage, 0, FolderRole::Inbox);
}

}  // namespace mail::ingest
