// DriveRecord: one drive mapped to a host session.
#include "hostsession.h"

DriveRecord::DriveRecord(char id) : driveId(id) {}
DriveRecord::~DriveRecord() = default;
char DriveRecord::getDriveId() const { return driveId; }
void DriveRecord::setPath(const PiBsString& p) { path = p; }
void DriveRecord::getPath(PiBsString& out) const { out = path; }
