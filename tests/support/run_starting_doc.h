#pragma once

#include "engine/tamrin_doc.h"

// The engine, with the start of a run open to tests that drive the install
// script themselves instead of having the module identified first.
class CRunStartingDoc final : public CTamrinDoc {
public:
    using CTamrinDoc::CTamrinDoc;
    using CTamrinDoc::BeginRun;
};
