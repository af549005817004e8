#pragma once

#include <ostream>

#include "app/cli/RowOutput.h"
#include "core/Diagnosis.h"

namespace korvane::cli {

// After a search: one line on `err` per interface that got no reply, with its likely reason and fix.
void PrintSilence(std::ostream& err, const core::SearchAccount& account, const core::NetworkFacts& facts);

class Session;

// korvane-cli doctor: one search, then the whole account. 0 when nothing stands in the way, 1 otherwise.
// `format`: the text, or one JSON object of the same facts and findings.
int Doctor(Session& session, double wait, OutputFormat format, std::ostream& out, std::ostream& err);

}  // namespace korvane::cli
