#pragma once

// The blocks of each order document, in order.

#include "core/pdf/pdf_blocks.h"
#include "features/orders/domain/document_type.h"

#include <vector>

namespace lapidor {

struct OrderDocData;

// `recalculated`: the total was replaced by the sum of the lines (the bodies printing a total
// add the note).
std::vector<pdf::Block> orderDocumentBlocks(
    DocumentType kind, const OrderDocData &data, bool recalculated);

} // namespace lapidor
