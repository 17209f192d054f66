/*
 * Holds three complete message texts as raw string literals, so that ingestion parses them like
 * fetched mail. One is plain, one is multipart/mixed with a base64 attachment, and one is
 * multipart/alternative with text and HTML. Each begins with its first header at the literal's
 * first byte and ends with a newline. Lines end in LF as written in the source, not CRLF.
 */
#include "sample/sample_raw_messages.hpp"

namespace mail::sample {

// A blank line separates the headers from the body, so the header block ends at
// Content-Transfer-Encoding.
const std::string_view kRawPlainMessage = R"(From: Omar Haddad <omar.haddad@example.com>
To: Robin Hale <robin@example.com>
Subject: Lunch on Friday?
Message-ID: <lunch.friday.31@example.com>
Date: Tue, 30 Jun 2026 13:35:00 +0000
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

Hi Robin,

A few of us are heading to the noodle place on Friday at 12:30.
Want to join? I can book a table for five.

Omar
)";

// Every part begins after "--" plus the boundary named in Content-Type, and
// "--sample-boundary-14--" closes the body. The attachment carries its name both as the
// Content-Type name and as the Content-Disposition filename.
const std::string_view kRawAttachmentMessage =
    R"(From: Sofia Marchetti <sofia.marchetti@example.com>
To: Robin Hale <robin@example.com>
Subject: Notes from the graph reading group
Message-ID: <reading-group.0630@example.com>
Date: Tue, 30 Jun 2026 07:05:00 +0000
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="sample-boundary-14"

--sample-boundary-14
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

Hi all,

Attached is the sketch we drew on the whiteboard: the minimum spanning tree
of last week's example graph, built edge by edge, cheapest edge first.

Next session we look at shortest paths.

Sofia

--sample-boundary-14
Content-Type: application/pdf; name="spanning-tree.pdf"
Content-Disposition: attachment; filename="spanning-tree.pdf"
Content-Transfer-Encoding: base64

JVBERi0xLjQKJSBzYW1wbGU6IHNwYW5uaW5nIHRyZWUgc2tldGNoCiUlRU9GCg==
--sample-boundary-14--
)";

// The plain part comes first and the HTML part second, separated by the quoted boundary. Both
// carry the same items, so either part alone shows the whole issue.
const std::string_view kRawNewsletter =
    R"(From: The Mapmaker's Digest <digest@newsletter.example.net>
To: Robin Hale <robin@example.com>
Subject: This week: spatial data at any scale
Message-ID: <digest-2026-26@newsletter.example.net>
Date: Tue, 30 Jun 2026 13:13:00 +0000
MIME-Version: 1.0
Content-Type: multipart/alternative; boundary="sample-boundary-15"

--sample-boundary-15
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

THE MAPMAKER'S DIGEST

Tiling the world: how spatial indexes keep map queries fast.

In this issue:
- Quadtrees versus grid cells
- Choosing a tile size
- Caching at the edge

"A map is only as fast as its slowest tile." - a reader

Read the full issue: https://newsletter.example.net/issues/26

--sample-boundary-15
Content-Type: text/html; charset=utf-8
Content-Transfer-Encoding: 8bit

<html>
<body>
<h1>The Mapmaker's Digest</h1>
<img src="https://newsletter.example.net/open/26.gif" width="1" height="1" alt="">
<p>Tiling the world: <b>how spatial indexes keep map queries fast</b>.</p>
<ul>
<li>Quadtrees versus grid cells</li>
<li>Choosing a tile size</li>
<li>Caching at the edge</li>
</ul>
<blockquote>A map is only as fast as its slowest tile.</blockquote>
<p><a href="https://newsletter.example.net/issues/26">Read the full issue</a></p>
</body>
</html>

--sample-boundary-15--
)";

}  // namespace mail::sample
