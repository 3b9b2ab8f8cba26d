#pragma once

#include "app/cloudkit/CloudKitDatabaseProtocol.hpp"

#include <memory>

namespace velmora {

// The single-record requests, over the database's modify request.
//
// saveRecord writes the record whole, replacing whatever the server holds
// under its name (the overwrite policy): callers that build a record afresh
// from their own value hold no change tag of the server's copy, and a save
// that compared tags would refuse every update after the first. A failure of
// the record, or of the request, is thrown as it came.
Task<CKRecord> saveRecord(std::shared_ptr<CloudKitDatabaseProtocol> database, CKRecord record);
// Deletes the record; the database's error for it (unknown item included) is thrown.
Task<void> deleteRecord(std::shared_ptr<CloudKitDatabaseProtocol> database, CKRecordID recordID);

} // namespace velmora
