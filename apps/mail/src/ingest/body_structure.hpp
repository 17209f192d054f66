#pragma once
// Which leaf parts of a message are its text bodies, HTML bodies and attachments: the algorithm
// of RFC 8621 section 4.1.4.
#include <gmime/gmime.h>

#include <vector>

namespace mail::ingest {

// Parts are borrowed from the message, which must outlive this value. A text/plain part may
// appear in the HTML list and a text/html part in the text list (a message with only one of the
// two); inline images, audio and video may appear in the body lists.
struct BodyStructure {
  std::vector<GMimeObject*> text;
  std::vector<GMimeObject*> html;
  std::vector<GMimeObject*> attachments;
  bool too_deep = false;  // parts nested past the depth limit were left out
};

BodyStructure body_structure(GMimeMessage* message);

}  // namespace mail::ingest
