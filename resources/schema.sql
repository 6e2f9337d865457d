-- The tables of "db.s3db", made once when the file is missing. Every value is
-- text; the key "id" is assigned by the database.
CREATE TABLE userlogin(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username text,
  userpass text,
  saveuser text,
  savepass text,
  defaultuser text
);
CREATE TABLE usercdr(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  callphone text,
  username text,
  lx text,
  calldate text,
  recordname text,
  calltype text
);
CREATE TABLE recordpath(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pathstr text,
  recordboot text
);
CREATE TABLE audio(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  shengka1 text,
  shengka2 text,
  vol text,
  mic text
);
-- "*": the "Record" folder under the current directory, and the default sound
-- devices; the volumes start at mid-scale.
INSERT INTO recordpath(id, pathstr, recordboot) VALUES(1, '*', '0');
INSERT INTO audio(id, shengka1, shengka2, vol, mic) VALUES(1, '*', '*', '32768', '32768');
