-- The service's storage. PRAGMA user_version is the schema's version: the
-- service opens a database of this version, sets up an empty one, and refuses
-- any other. Times are seconds since the epoch.
BEGIN;

-- Text-message codes: single use, a few tries, a short life.
CREATE TABLE codes (
  id INTEGER PRIMARY KEY,
  mobile TEXT NOT NULL,
  code TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  tries INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX codes_by_mobile ON codes (mobile, sent_at);

-- One row per login type and user name; logout 1 until the next user-info
-- request has been told.
CREATE TABLE accounts (
  reg_type INTEGER NOT NULL,
  username TEXT NOT NULL,
  password TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_login INTEGER NOT NULL,
  logout INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (reg_type, username)
);

-- The openids (reg_type 2) and unionids (reg_type 3) this service handed out.
CREATE TABLE external_ids (
  id TEXT PRIMARY KEY,
  reg_type INTEGER NOT NULL,
  nickname TEXT NOT NULL,
  issued_at INTEGER NOT NULL
);

-- Statistics actions, the decrypted JSON object as received.
CREATE TABLE actions (
  id INTEGER PRIMARY KEY,
  received_at INTEGER NOT NULL,
  body TEXT NOT NULL
);

-- Crash files; the bytes live in crashes/<name> under the data folder.
CREATE TABLE crashes (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  app_id TEXT NOT NULL,
  version TEXT NOT NULL,
  os TEXT NOT NULL,
  received_at INTEGER NOT NULL
);

CREATE TABLE feedback (
  id INTEGER PRIMARY KEY,
  received_at INTEGER NOT NULL,
  content TEXT NOT NULL,
  contact TEXT NOT NULL
);

-- Published versions; the newest row is the one offered. Its files live in
-- update/<version>/ under the data folder.
CREATE TABLE releases (
  id INTEGER PRIMARY KEY,
  version TEXT NOT NULL,
  published_at INTEGER NOT NULL
);

PRAGMA user_version = 1;
COMMIT;
