-- A library as schema version 15 left it (audio edition): the tables of today except
-- that only 15 instruments are listed.

CREATE TABLE authors (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE,url text);
CREATE TABLE DBInfo (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,appVersion text NOT NULL,schemaVersion integer NOT NULL,creationTime integer NOT NULL,lastLoadedPackId integer);
CREATE TABLE effects (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleGenre (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleInstrument (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleKey (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE samplePlayMode (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleSource (id integer PRIMARY KEY NOT NULL,name text NOT NULL);
CREATE TABLE sampleStyle (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleType (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleUserTags (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);
CREATE TABLE sampleTracksUserTags (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,sampleId integer,tagId integer,UNIQUE(sampleId,tagId));

CREATE TABLE samplePacks (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE,dateAdded integer(4) not null default (strftime('%s','now')),shortDescription text,longDescription text,authorId integer DEFAULT(0),copyright text,aboutUrl text,authorUrl text,videoPreviewUrl text,audioPreviewUrl text,version double,keyId integer DEFAULT(0),bpm double DEFAULT(120),quantize double DEFAULT(4),isUser integer,artworkId text,productId text,resetFile text,drumQuantize double DEFAULT(0.0),FOREIGN KEY (authorId) REFERENCES authors (id),FOREIGN KEY (keyId) REFERENCES sampleKey (id));
CREATE TABLE sampleSessions (id integer PRIMARY KEY NOT NULL,samplePackId integer NOT NULL,isDefault integer DEFAULT(0),rowCount integer NOT NULL,columnCount integer NOT NULL,effectId integer DEFAULT(0),effectXParam double DEFAULT(0.5),effectYParam double DEFAULT(0.5),effectLockParam integer DEFAULT(0),resetFile text,FOREIGN KEY (effectId) REFERENCES effects (id),FOREIGN KEY (samplePackId) REFERENCES samplePacks (id) ON DELETE CASCADE);
CREATE TABLE sampleGrids (id integer PRIMARY KEY NOT NULL,sampleSessionId integer NOT NULL,gridType integer DEFAULT(0),FOREIGN KEY (sampleSessionId) REFERENCES sampleSessions (id) ON DELETE CASCADE);
CREATE TABLE samplePackColumns (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,sampleSessionId integer NOT NULL,columnNo integer NOT NULL,level double DEFAULT(1.0),effectXParam double DEFAULT(0.5),effectYParam double DEFAULT(0.5),effectId integer DEFAULT(0),effectLockParam integer DEFAULT(0),filter double DEFAULT(0.5),eqBass double DEFAULT(0.5),eqMid double DEFAULT(0.5),eqTreb double DEFAULT(0.5),isMute integer DEFAULT(0),isSolo integer DEFAULT(0),colorId integer DEFAULT(-1),UNIQUE(sampleSessionId,columnNo),FOREIGN KEY (sampleSessionId) REFERENCES sampleSessions (id) ON DELETE CASCADE,FOREIGN KEY (effectId) REFERENCES effects (id));

CREATE TABLE sampleTracks (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL,filePath text NOT NULL UNIQUE,dateAdded integer(4) not null default (strftime('%s','now')),duration double,bpm double,typeId int DEFAULT(1),beats int,styleId int DEFAULT(0),instrumentId int DEFAULT(0),keyId int DEFAULT(0),start double DEFAULT(0),"end" double DEFAULT(1.0),attack double DEFAULT(0),decay double DEFAULT(0.5),sustain double DEFAULT(1.0),"release" double DEFAULT(0),sampleGenreId int DEFAULT(0),sampleSourceId int DEFAULT(3),resetFile text,artworkId text,mediaTypeId int DEFAULT(1),isSilent int DEFAULT(0),partialStart double DEFAULT(0.0) NOT NULL,partialLength double DEFAULT(1.0) NOT NULL,isUser int DEFAULT(0),FOREIGN KEY (typeId) REFERENCES sampleType (id),FOREIGN KEY (styleId) REFERENCES sampleStyle (id),FOREIGN KEY (instrumentId) REFERENCES sampleInstrument (id),FOREIGN KEY (keyId) REFERENCES sampleKey (id),FOREIGN KEY (sampleGenreId) REFERENCES sampleGenre (id),FOREIGN KEY (sampleSourceId) REFERENCES sampleSource (id));

CREATE TABLE samplePads (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,sampleTrackId integer NOT NULL,sampleGridId integer NOT NULL,columnNo integer,rowNo integer,gain double NOT NULL DEFAULT(1),playModeId int NOT NULL,quantize double DEFAULT(-1),repeat double,reverse integer,pan double DEFAULT(0.5),pitch double,timeStretch integer DEFAULT(1) NOT NULL,tempoFollow integer DEFAULT(1) NOT NULL,speedFactor double DEFAULT(1),muteAudio integer DEFAULT(0) NOT NULL,audioSubstituteSampleTrackId integer DEFAULT(-1),mixerChannel integer, replaySequenceQuantize double DEFAULT(-1),generatorState text,start double DEFAULT(-1.0),"end" double DEFAULT(-1.0),attack double DEFAULT(-1.0),decay double DEFAULT(-1.0),sustain double DEFAULT(-1.0),"release" double DEFAULT(-1.0),linkGroup integer DEFAULT(0),linkLauncher integer DEFAULT(0),chokeGroup integer DEFAULT(0),UNIQUE(sampleGridId,columnNo,rowNo),FOREIGN KEY (sampleTrackId) REFERENCES sampleTracks (id) ON DELETE CASCADE,FOREIGN KEY (sampleGridId) REFERENCES sampleGrids (id) ON DELETE CASCADE,FOREIGN KEY (playModeId) REFERENCES samplePlayMode (id));

CREATE TABLE sessionRecordings (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL,artworkId text,description text,dateAdded integer(4) not null default (strftime('%s','now')),bpm double,duration double,size int,filePath text NOT NULL UNIQUE);

INSERT INTO DBInfo (appVersion, schemaVersion, creationTime, lastLoadedPackId) VALUES ('3.1.4', 15, 1514764800000, 1);

INSERT INTO authors (id,name,url) VALUES (0, '', NULL),(1, 'Ada Beats', 'https://example.org/ada');
INSERT INTO effects (id,name) VALUES (0, ''),(1, 'DELAY'),(2, 'BLISS');
INSERT INTO sampleGenre (id,name) VALUES (0, '');
INSERT INTO sampleInstrument (id,name) VALUES (0,'None'),(1,'Drums'),(2,'Percs'),(3,'Bass'),(4,'Synth'),(5,'Lead'),(6,'Wind'),(7,'Vocals'),(8,'Pad'),(9,'Rise'),(10,'Siren'),(11,'Noise'),(12,'Keys'),(13,'Strings'),(14,'Guitar');
INSERT INTO sampleKey (id,name) VALUES (0,''),(1,'C'),(2,'C#'),(3,'D'),(4,'D#'),(5,'E'),(6,'F'),(7,'F#'),(8,'G'),(9,'G#'),(10,'A'),(11,'A#'),(12,'B'),(13,'Cm'),(14,'C#m'),(15,'Dm'),(16,'D#m'),(17,'Em'),(18,'Fm'),(19,'F#m'),(20,'Gm'),(21,'G#m'),(22,'Am'),(23,'A#m'),(24,'Bm');
INSERT INTO samplePlayMode (id,name) VALUES (-1,'invalid'),(0,'loop'),(1,'oneshot'),(2,'holdloop'),(3,'oneshot-retrigger');
INSERT INTO sampleSource (id,name) VALUES (1,'built-in'),(2,'store pack'),(3,'filesystem'),(4,'filesystem description'),(5,'itunes'),(6,'recording');
INSERT INTO sampleStyle (id,name) VALUES (0,'None'),(1,'House');
INSERT INTO sampleType (id,name) VALUES (1,'loop'),(2,'fx'),(3,'drum'),(4,'note');
INSERT INTO sampleUserTags (id,name) VALUES (1,'favourite');

INSERT INTO samplePacks (id,name,dateAdded,shortDescription,authorId,version,keyId,bpm,quantize,isUser,artworkId,productId,resetFile,drumQuantize)
  VALUES (1,'Urban',1514764401,'Street beats',1,2.0,10,124,2,0,'urban','com.example.urban','',0.5);
INSERT INTO sampleSessions (id,samplePackId,isDefault,rowCount,columnCount,effectId,effectXParam,effectYParam,effectLockParam,resetFile)
  VALUES (1,1,1,8,8,2,0.25,0.75,1,NULL),(2,1,0,4,4,1,0.5,0.5,0,'/music/urban/reset.json');
INSERT INTO sampleGrids (id,sampleSessionId,gridType) VALUES (1,1,0),(2,1,1),(3,2,0);
INSERT INTO samplePackColumns (sampleSessionId,columnNo,level,effectId,effectXParam,filter,eqBass,isMute,isSolo,colorId)
  VALUES (1,0,0.8,1,0.3,0.75,0.25,0,0,3),(1,1,0.6,0,0.5,0.5,0.5,1,0,-1),(2,0,0.9,0,0.5,0.5,0.5,0,1,11);

INSERT INTO sampleTracks (id,name,filePath,dateAdded,duration,bpm,typeId,beats,styleId,instrumentId,keyId,start,"end",attack,decay,sustain,"release",sampleSourceId,mediaTypeId,isSilent,partialStart,partialLength,isUser)
  VALUES (1,'Kick loop','/music/urban/kick.wav',1514764410,7.5,124,1,16,1,1,10,0.1,0.9,0.01,0.4,0.8,0.2,2,1,0,0.25,0.5,0);
INSERT INTO sampleTracks (id,name,filePath,dateAdded,duration,bpm,typeId,beats,styleId,instrumentId,keyId,sampleSourceId,mediaTypeId,isSilent,isUser)
  VALUES (2,'Riser','/music/urban/riser.wav',1514764411,3.0,124,2,8,0,9,0,2,1,1,0),
         (3,'My "quoted" loop','/music/mine/loop.wav',1514764412,4.0,90,1,4,0,4,1,3,1,0,1);
INSERT INTO sampleTracksUserTags (sampleId,tagId) VALUES (1,1);

INSERT INTO samplePads (sampleTrackId,sampleGridId,columnNo,rowNo,gain,playModeId,quantize,repeat,reverse,pan,pitch,speedFactor,audioSubstituteSampleTrackId,mixerChannel,replaySequenceQuantize,generatorState,start,"end",attack,decay,sustain,"release",linkGroup,linkLauncher,chokeGroup)
  VALUES (1,1,0,0,0.75,0,-1,0,0,0.5,0,1,-1,2,0.25,'{"seed": 7, "name": "it''s"}',0.125,0.875,0.01,0.2,0.7,0.3,2,1,3),
         (2,1,2,0,0.5,1,1,0.3,1,0.25,-2,1.5,-1,-1,-1,NULL,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,0,0,0),
         (1,2,0,0,1,3,-1,0,0,0.5,0,1,2,-1,-1,NULL,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,0,0,0),
         (3,3,1,1,0.9,2,4,0,0,0.5,1,1,-1,-1,-1,NULL,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,0,0,1);

INSERT INTO sessionRecordings (name,description,dateAdded,bpm,duration,size,filePath)
  VALUES ('Live take','first gig',1514764500,124,180.5,3000000000,'/music/Recordings/take1.wav');
