-- The service's storage. PRAGMA user_version is the schema's version. The
-- service runs this whole file in one transaction on a database of an older
-- version (an empty one is version 0), so every statement must be safe to run
-- again, and refuses a newer one. Times are seconds since the epoch.

-- Text-message codes: single use, a few tries, a short life.
CREATE TABLE IF NOT EXISTS codes (
  id INTEGER PRIMARY KEY,
  mobile TEXT NOT NULL,
  code TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  tries INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS codes_by_mobile ON codes (mobile, sent_at);

-- One row per login type and user name; logout 1 until the next user-info
-- request has been told.
CREATE TABLE IF NOT EXISTS accounts (
  reg_type INTEGER NOT NULL,
  username TEXT NOT NULL,
  password TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_login INTEGER NOT NULL,
  logout INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (reg_type, username)
);

-- The openids (reg_type 2) and unionids (reg_type 3) this service handed out.
CREATE TABLE IF NOT EXISTS external_ids (
  id TEXT PRIMARY KEY,
  reg_type INTEGER NOT NULL,
  nickname TEXT NOT NULL,
  issued_at INTEGER NOT NULL
);

-- Statistics actions, the decrypted JSON object as received.
CREATE TABLE IF NOT EXISTS actions (
  id INTEGER PRIMARY KEY,
  received_at INTEGER NOT NULL,
  body TEXT NOT NULL
);

-- Crash files; the bytes live in crashes/<name> under the data folder.
CREATE TABLE IF NOT EXISTS crashes (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  app_id TEXT NOT NULL,
  version TEXT NOT NULL,
  os TEXT NOT NULL,
  received_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY,
  received_at INTEGER NOT NULL,
  content TEXT NOT NULL,
  contact TEXT NOT NULL
);

-- Published versions; the newest row is the one offered. Its files live in
-- update/<version>/ under the data folder.
CREATE TABLE IF NOT EXISTS releases (
  id INTEGER PRIMARY KEY,
  version TEXT NOT NULL,
  published_at INTEGER NOT NULL
);

-- Values made once and shared by every instance on this database (the key
-- of the form tokens).
CREATE TABLE IF NOT EXISTS secrets (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

-- Form tokens carry their own expiry and signature; only the spent ones are
-- kept, until they expire, so that each is taken once.
CREATE TABLE IF NOT EXISTS spent_tokens (
  nonce TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS spent_tokens_by_expiry ON spent_tokens (expires_at);

-- QR-code login tickets: pending until result is set by the confirmation.
CREATE TABLE IF NOT EXISTS tickets (
  id TEXT PRIMARY KEY,
  client TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  result TEXT
);
CREATE INDEX IF NOT EXISTS tickets_by_client ON tickets (client, created_at);
CREATE INDEX IF NOT EXISTS tickets_by_expiry ON tickets (expires_at);

PRAGMA user_version = 2;
