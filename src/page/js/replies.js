// @ts-check
// The replies the page reads, as the program sends them, and how it reads
// them: a field as text, and whether a list's rows are the node's. The
// typedefs are held to the black-box cases' replies by a test
// (tests/page/replies_match_cases.test.mjs), so they cannot drift from
// what the program writes.

/**
 * The runtime the program found for the request.
 * @typedef {Object} Runtime
 * @property {boolean} available
 * @property {string} bin
 * @property {string} label "docker", "podman", "custom", or empty
 */

/**
 * One container of a list: every field is text, empty when the runtime
 * gave none; cpu and mem are empty in a list asked with usage=0.
 * @typedef {Object} Container
 * @property {string} id
 * @property {string} short
 * @property {string} name
 * @property {string} image
 * @property {string} state
 * @property {string} status
 * @property {string} ports
 * @property {string} cpu
 * @property {string} mem
 */

/**
 * The counts by state of one list.
 * @typedef {Object} Summary
 * @property {number} total
 * @property {number} running
 * @property {number} exited
 * @property {number} paused
 * @property {number} other
 */

/**
 * The list reply. Without a runtime it has a message and no
 * daemon_available; a listing that failed has daemon_available false and
 * its output in error.
 * @typedef {Object} ListReply
 * @property {true} ok
 * @property {'list'} action
 * @property {string} plugin
 * @property {string} slug
 * @property {string} version
 * @property {Runtime} runtime
 * @property {boolean} [daemon_available]
 * @property {string} [error]
 * @property {string} [message]
 * @property {string} utc
 * @property {number} count
 * @property {Summary} summary
 * @property {Container[]} containers
 */

/**
 * The logs reply, also when the runtime's command failed (409, ok false).
 * `recorded`: the lines before a death came from the recorder's record,
 * the engine having lost them.
 * @typedef {Object} LogsReply
 * @property {boolean} ok
 * @property {'logs'} action
 * @property {string} cid
 * @property {number} tail
 * @property {number} exit_code
 * @property {string[]} lines
 * @property {string} text
 * @property {boolean} [recorded]
 */

/**
 * The control reply, also when the runtime's command failed (409, ok false).
 * @typedef {Object} ControlReply
 * @property {boolean} ok
 * @property {'control'} action
 * @property {string} op
 * @property {string} cid
 * @property {number} exit_code
 * @property {string} output
 * @property {string} utc
 */

/**
 * One run of a container's health check; times RFC 3339 in UTC.
 * @typedef {Object} HealthRun
 * @property {string} start
 * @property {string} end
 * @property {number} exit_code
 * @property {string} output as the engine kept it, escapes and line feeds included
 */

/**
 * What the inspect action tells of one container, the same for docker and
 * podman. Every member is present: a text the engine left out is empty, a
 * number 0, a list empty. Times are RFC 3339 in UTC with milliseconds, or
 * empty for "never". Limits are 0 for none (memory_swap -1: unlimited).
 * The environment comes as the names of its variables only.
 * @typedef {Object} InspectDetails
 * @property {string} id
 * @property {string} name
 * @property {{status: string, exit_code: number, error: string, oom_killed: boolean, started_at: string, finished_at: string, restart_count: number, restart_policy: {name: string, maximum_retries: number}}} state
 * @property {{status: string, failing_streak: number, log: HealthRun[], check: {test: string[], interval_ns: number, timeout_ns: number, retries: number, start_period_ns: number}}} health
 * @property {{image: string, image_id: string, created: string, entrypoint: string[], command: string[], working_dir: string, user: string, hostname: string}} setup
 * @property {{memory: number, memory_swap: number, nano_cpus: number, pids: number}} limits
 * @property {{type: string, source: string, destination: string, read_only: boolean}[]} mounts
 * @property {{name: string, ip_address: string, gateway: string}[]} networks
 * @property {{container_port: string, host_ip: string, host_port: string}[]} ports
 * @property {{project: string, service: string}} compose
 * @property {Record<string, string>} labels
 * @property {string[]} env_names
 */

/**
 * The inspect reply (the page's own action). A command that failed, or
 * output that was not the container's JSON, gives 409 with ok false, the
 * exit code and the engine's text instead of details.
 * @typedef {Object} InspectReply
 * @property {boolean} ok
 * @property {'inspect'} action
 * @property {string} cid
 * @property {InspectDetails} [details]
 * @property {number} [exit_code]
 * @property {string} [text]
 */

/**
 * What the rows reply tells of one container, for its row's note. Every
 * member is present; a text the engine left out is empty, a number 0.
 * Times are RFC 3339 UTC with milliseconds, or empty for "never".
 * @typedef {Object} RowFacts
 * @property {string} id the engine's full id
 * @property {string} name
 * @property {string} status the engine's state word: running, exited, restarting, ...
 * @property {number} exit_code
 * @property {boolean} oom_killed as the engine reports it (podman 4.3.1 leaves it false)
 * @property {number} restart_count
 * @property {string} restart_policy no, always, unless-stopped, on-failure
 * @property {string} started_at
 * @property {string} finished_at
 * @property {number} memory the memory limit in bytes, 0 for none
 * @property {string} health healthy, unhealthy, starting, or empty without a check
 * @property {number} failing_streak
 * @property {string} output what the last check printed, as the engine kept it
 * @property {string} project the compose project, empty outside one
 * @property {string} service the compose service
 */

/**
 * The rows reply (the page's own action): a row for each container the
 * engine described. A failure gives 409 with ok false, the exit code and
 * at most the engine's standard error as text.
 * @typedef {Object} RowsReply
 * @property {boolean} ok
 * @property {'rows'} action
 * @property {RowFacts[]} [rows]
 * @property {number} [exit_code]
 * @property {string | null} [text]
 */

/**
 * One event of a container, as the events reply gives it: time in RFC 3339
 * UTC to the millisecond, the id's first 12 characters, the action in one
 * word for both engines ("die", "health_status", "oom", "kill", "start",
 * ...), an exit code on a die that has one, a health status on a
 * health_status; `recorded` on one the engine had forgotten, from the
 * recorder's record.
 * @typedef {Object} EngineEvent
 * @property {string} time
 * @property {string} id
 * @property {string} name
 * @property {string} action
 * @property {number} [exit_code]
 * @property {string} [health]
 * @property {boolean} [recorded]
 */

/**
 * The events reply: the window in RFC 3339 UTC, the events newest first,
 * whether older ones were left out, how many lines were not events, and
 * `recorder` where the node keeps the recorder's record. When the engine's
 * command failed (409, ok false) it has exit_code and text instead of
 * events.
 * @typedef {Object} EventsReply
 * @property {boolean} ok
 * @property {'events'} action
 * @property {string} since
 * @property {string} until
 * @property {EngineEvent[]} [events]
 * @property {boolean} [more]
 * @property {number} [skipped]
 * @property {boolean} [recorder]
 * @property {number} [exit_code]
 * @property {string} [text]
 */

/**
 * A refusal: the password check (401), an unknown action (400), control
 * by GET (405) or from another origin (403), no runtime (503), a bad op or
 * cid, a since, until or timestamps that is no such value (400). Its error is a short code; the rest depends on the refusal.
 * @typedef {Object} ErrorReply
 * @property {false} ok
 * @property {string} error
 * @property {string} [message]
 * @property {string} [hint]
 * @property {string} [action]
 * @property {string} [cid]
 * @property {string} [cids]
 * @property {string} [since]
 * @property {string} [until]
 * @property {string} [timestamps]
 * @property {string[]} [supported]
 * @property {{available: boolean}} [runtime]
 */

/**
 * A reply as the page reads it: the one its request asked for, or a
 * refusal from a check before it; any field may be absent.
 * @template R
 * @typedef {Partial<Omit<R, 'ok'> & Omit<ErrorReply, 'ok' | 'runtime' | 'action' | 'cid' | 'since' | 'until'>> & {ok?: boolean}} Answer
 */

/** @typedef {Answer<ListReply>} ListAnswer */
/** @typedef {Answer<LogsReply>} LogsAnswer */
/** @typedef {Answer<ControlReply>} ControlAnswer */
/** @typedef {Answer<InspectReply>} InspectAnswer */
/** @typedef {Answer<EventsReply>} EventsAnswer */
/** @typedef {Answer<RowsReply>} RowsAnswer */

/**
 * A reply field as text: absent or null is the empty text.
 * @param {unknown} v
 * @returns {string}
 */
export function str(v) {
  return String(v ?? '');
}

/**
 * Whether a list could be answered: its rows are the node's.
 * @param {ListAnswer | null | undefined} j
 * @returns {boolean}
 */
export function listingOk(j) {
  return !!(j && j.runtime && j.runtime.available && j.daemon_available !== false);
}
